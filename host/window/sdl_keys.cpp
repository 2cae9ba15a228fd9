/*
 * Translates SDL key events in two independent ways. host_key_for() finds the host command whose
 * chord matches the key and the modifiers held. bios_key_word() gives the 16-bit word the emulated
 * keyboard takes, scan code in the high byte and character in the low, working from the key's
 * position through the tables here. Neither consults the other, so the caller settles which one
 * has first claim on a key.
 */
#include "host/window/sdl_keys.h"

#include <array>
#include <string_view>

namespace host {

namespace {
// One scan code serves both characters; Shift only chooses between them. A character of 0 gives a
// word with the scan code alone, as for Shift+Tab.
struct KeyEntry {
    SDL_Scancode key;
    uint8_t scan;
    char plain;
    char shifted;
};

// The keys that type characters, by position, as a US layout has them.
constexpr std::array typing_keys{
    KeyEntry{SDL_SCANCODE_1, 0x02, '1', '!'},
    KeyEntry{SDL_SCANCODE_2, 0x03, '2', '@'},
    KeyEntry{SDL_SCANCODE_3, 0x04, '3', '#'},
    KeyEntry{SDL_SCANCODE_4, 0x05, '4', '$'},
    KeyEntry{SDL_SCANCODE_5, 0x06, '5', '%'},
    KeyEntry{SDL_SCANCODE_6, 0x07, '6', '^'},
    KeyEntry{SDL_SCANCODE_7, 0x08, '7', '&'},
    KeyEntry{SDL_SCANCODE_8, 0x09, '8', '*'},
    KeyEntry{SDL_SCANCODE_9, 0x0A, '9', '('},
    KeyEntry{SDL_SCANCODE_0, 0x0B, '0', ')'},
    KeyEntry{SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    KeyEntry{SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    KeyEntry{SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    KeyEntry{SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    KeyEntry{SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    KeyEntry{SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    KeyEntry{SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    KeyEntry{SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    KeyEntry{SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    KeyEntry{SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    KeyEntry{SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    KeyEntry{SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    KeyEntry{SDL_SCANCODE_RETURN, 0x1C, '\r', '\r'},
    KeyEntry{SDL_SCANCODE_KP_ENTER, 0x1C, '\r', '\r'},
    KeyEntry{SDL_SCANCODE_ESCAPE, 0x01, 27, 27},
    KeyEntry{SDL_SCANCODE_BACKSPACE, 0x0E, 8, 8},
    KeyEntry{SDL_SCANCODE_TAB, 0x0F, 9, 0},
    KeyEntry{SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    KeyEntry{SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    KeyEntry{SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    KeyEntry{SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
};

// The number pad's digit keys: with NumLock on (or Shift with it off) their
// digit, otherwise the cursor key printed under it, as a PC's keyboard gives them.
struct PadKey {
    SDL_Scancode key;
    uint8_t scan;
    char digit;
    bool moves;  // it is a cursor key with NumLock off (5 is none)
};
// Each key that moves has the scan code of its twin in control_keys: 7 and Home both have 0x47, so
// without its digit the pad key gives the same word.
constexpr std::array pad_keys{
    PadKey{SDL_SCANCODE_KP_7, 0x47, '7', true},     PadKey{SDL_SCANCODE_KP_8, 0x48, '8', true},
    PadKey{SDL_SCANCODE_KP_9, 0x49, '9', true},     PadKey{SDL_SCANCODE_KP_4, 0x4B, '4', true},
    PadKey{SDL_SCANCODE_KP_5, 0x4C, '5', false},    PadKey{SDL_SCANCODE_KP_6, 0x4D, '6', true},
    PadKey{SDL_SCANCODE_KP_1, 0x4F, '1', true},     PadKey{SDL_SCANCODE_KP_2, 0x50, '2', true},
    PadKey{SDL_SCANCODE_KP_3, 0x51, '3', true},     PadKey{SDL_SCANCODE_KP_0, 0x52, '0', true},
    PadKey{SDL_SCANCODE_KP_PERIOD, 0x53, '.', true},
};

// Keys without a character: their scan code and a zero low byte.
constexpr std::array<std::pair<SDL_Scancode, uint8_t>, 10> control_keys{{
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
}};

// Set 1 scan codes of the letters a to z.
constexpr std::array<uint8_t, 26> letter_scan_codes{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The character goes through uint8_t so that a negative char can't spread its sign bits over the
// scan code. 0x1E with 'a' gives 0x1E61.
uint16_t word(uint8_t scan, char ascii) { return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(ascii)); }

// The host keys' names where SDL's differ, or where the key has a twin on the keypad.
struct SdlNames {
    const char* name;
    // Either name matches; a null entry is skipped.
    std::array<const char*, 2> sdl;
};
constexpr std::array<SdlNames, 3> sdl_names{{
    {"Enter", {"Return", "Keypad Enter"}},
    {"-", {"-", "Keypad -"}},
    {"+", {"+", "Keypad +"}},
}};

// A letter is the key that types it, on any layout; another key is the key at its place or the one that
// types it.
bool is_key(const SDL_Keysym& key, const char* name) {
    // Compares the key symbol, so the layout decides: "C" is SDLK_a + 2, wherever that key sits.
    // Only a single capital letter takes this path.
    if (name[0] >= 'A' && name[0] <= 'Z' && name[1] == '\0') return key.sym == SDLK_a + (name[0] - 'A');
    std::array<const char*, 2> names{name, nullptr};
    for (const SdlNames& n : sdl_names) {
        if (std::string_view(n.name) == name) names = n.sdl;
    }
    for (const char* sdl : names) {
        if (sdl == nullptr) continue;
        const SDL_Scancode code = SDL_GetScancodeFromName(sdl);
        const SDL_Keycode sym = SDL_GetKeyFromName(sdl);
        // The checks for unknown matter: a name SDL doesn't recognise would otherwise match any
        // event whose own code or symbol is unknown.
        if ((code != SDL_SCANCODE_UNKNOWN && key.scancode == code) || (sym != SDLK_UNKNOWN && key.sym == sym)) {
            return true;
        }
    }
    return false;
}

bool is_chord(const SDL_Keysym& key, const KeyChord& chord) {
    // Left and right modifiers count alike, as each KMOD mask covers both sides.
    const uint8_t held = ((key.mod & KMOD_CTRL) != 0 ? held_ctrl : 0) | ((key.mod & KMOD_ALT) != 0 ? held_alt : 0) |
                         ((key.mod & KMOD_SHIFT) != 0 ? held_shift : 0);
    // Every modifier the chord asks for must be held. Extra ones are let through unless the chord
    // is `alone`: with Ctrl+Shift held, a Ctrl chord matches only if it isn't.
    if ((held & chord.held) != chord.held || (chord.alone && held != chord.held)) return false;
    return is_key(key, chord.key);
}
}  // namespace

const HostKeyRow* host_key_for(const SDL_Keysym& key) {
    for (const HostKeyRow& row : host_keys()) {
        for (const KeyChord& chord : row.chords) {
            // The first match wins, so the order of host_keys() matters where a chord that allows
            // extra modifiers overlaps another.
            if (is_chord(key, chord)) return &row;
        }
    }
    return nullptr;
}

// Empty for a key that has no word, which differs from a word with a zero low byte.
std::optional<uint16_t> bios_key_word(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
        const int letter = key.scancode - SDL_SCANCODE_A;
        // Shift and CapsLock cancel each other out: with both on, the letter is lower case.
        const bool upper = shift != ((key.mod & KMOD_CAPS) != 0);
        // Ctrl overrides case and gives codes 1 to 26: Ctrl+C is letter 2, so character 3 and the
        // word 0x2E03.
        const char ascii = ctrl ? static_cast<char>(letter + 1) : static_cast<char>((upper ? 'A' : 'a') + letter);
        return word(letter_scan_codes[static_cast<size_t>(letter)], ascii);
    }
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F10) {
        // F1 to F10 have consecutive scan codes, 0x3B to 0x44. F11 and F12 are outside the range
        // and end up with no word.
        return word(static_cast<uint8_t>(0x3B + (key.scancode - SDL_SCANCODE_F1)), 0);
    }
    for (const KeyEntry& k : typing_keys) {
        // CapsLock has no say here, unlike for letters.
        if (k.key == key.scancode) return word(k.scan, shift ? k.shifted : k.plain);
    }
    for (const PadKey& k : pad_keys) {
        if (k.key != key.scancode) continue;
        // Shift reverses NumLock: with NumLock alone, pad 7 gives 0x4737; with both or neither, it
        // gives 0x4700.
        if (shift != ((key.mod & KMOD_NUM) != 0)) return word(k.scan, k.digit);
        // Pad 5 has no cursor key under it, so it gives nothing when it isn't a digit.
        if (!k.moves) return std::nullopt;
        return word(k.scan, 0);
    }
    for (const auto& [code, scan] : control_keys) {
        if (code == key.scancode) return word(scan, 0);
    }
    return std::nullopt;
}

}  // namespace host
