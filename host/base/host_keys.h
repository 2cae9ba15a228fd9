#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The keys the window keeps for itself: the program never sees them.
enum class HostKey {
    fullscreen,
    xray,
    screenshot,
    record,
    record_sound,
    quit,
    pause,
    step_refresh,
    step_picture,
    seek_back,
    seek_forward,
    seek_back_long,
    seek_forward_long,
    seek_to_power_on,
    slower,
    faster,
    normal_speed,
    volume_down,
    volume_up,
    mute,
};

// The modifiers a chord holds, or'ed together.
enum Held : uint8_t { held_none = 0, held_ctrl = 1, held_alt = 2, held_shift = 4 };

// A key pressed with modifiers held. The key is named as --help names it: "F11", "Enter", "Pause", "-",
// "+", or a capital letter for the letter key that types it (on any layout).
struct KeyChord {
    uint8_t held = held_none;  // these are held, and others may be too
    const char* key = "";
    bool alone = false;  // no modifier is held but those

    // "Ctrl+Shift+Left".
    std::string name() const;
};

struct HostKeyRow {
    HostKey key;
    std::vector<KeyChord> chords;  // any of them
    std::string does;              // as --help says it after the chords: "toggles fullscreen"
    bool repeats = false;          // held down, it acts again with every repeat of the keyboard's
    bool while_paused = false;     // the host's only while the PC is paused; the program's otherwise
};

// Every host key, in the order --help says them; the window's key handling
// reads them, and the README and the man page are held to them.
const std::vector<HostKeyRow>& host_keys();

// "Alt+Enter or F11 toggles fullscreen; F8 shows or hides ...; Ctrl+M mutes it".
std::string host_keys_help();

}  // namespace host
