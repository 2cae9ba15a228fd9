/*
 * Checks the two lookups that sort a key press in the window: one finds the host's own command for
 * it, the other the BIOS key word typed into the emulated PC. Both tests walk a table of presses
 * and expected results, building an SDL_Keysym for each row and passing it straight to the lookup,
 * so no window or SDL event loop takes part. An empty optional stands for "no result" in both
 * tables. The rows share no state, so their order does not matter.
 */
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Value-initialising the struct zeroes whatever is not set here. Code and sym are separate
// arguments because a layout can make them disagree: SDL_SCANCODE_SEMICOLON with SDLK_m must mute,
// while SDL_SCANCODE_M with SDLK_COMMA must not.
SDL_Keysym key(SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Keysym k{};
    k.scancode = code;
    k.sym = sym;
    k.mod = mod;
    return k;
}

// The window takes its keys from the host's table: a chord's modifiers, a
// letter by what it types, the keypad's twins; whatever is not in it is the program's.
TEST(HostKeys, TheWindowKnowsEachKeyPressByTheTable) {
    using host::HostKey;
    const struct {
        SDL_Keysym pressed;
        // Empty means the lookup must return no row at all.
        std::optional<HostKey> host_key;
    } cases[] = {
        {key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), HostKey::fullscreen},
        {key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT), HostKey::fullscreen},
        {key(SDL_SCANCODE_RETURN, SDLK_RETURN), std::nullopt},
        {key(SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT), HostKey::fullscreen},
        {key(SDL_SCANCODE_F8, SDLK_F8), HostKey::xray},
        {key(SDL_SCANCODE_F8, SDLK_F8, KMOD_LSHIFT), std::nullopt},  // F8 alone is the host's
        {key(SDL_SCANCODE_F9, SDLK_F9), HostKey::record},
        {key(SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL), HostKey::screenshot},
        {key(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL), HostKey::screenshot},  // DOSBox's keys
        {key(SDL_SCANCODE_F6, SDLK_F6, KMOD_RCTRL), HostKey::record_sound},
        {key(SDL_SCANCODE_F9, SDLK_F9, KMOD_LCTRL), HostKey::quit},
        {key(SDL_SCANCODE_F5, SDLK_F5), std::nullopt},
        {key(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL | KMOD_LALT), std::nullopt},  // the desktop's console key
        {key(SDL_SCANCODE_F9, SDLK_F9, KMOD_LCTRL | KMOD_LSHIFT), std::nullopt},
        {key(SDL_SCANCODE_PAUSE, SDLK_PAUSE), HostKey::pause},
        {key(SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL), HostKey::volume_down},
        {key(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_RCTRL), HostKey::volume_down},
        {key(SDL_SCANCODE_MINUS, SDLK_MINUS), std::nullopt},
        {key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL), HostKey::volume_up},
        {key(SDL_SCANCODE_EQUALS, SDLK_PLUS, KMOD_LCTRL | KMOD_LSHIFT), HostKey::volume_up},
        {key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LCTRL), HostKey::volume_up},
        {key(SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL), HostKey::mute},
        {key(SDL_SCANCODE_SEMICOLON, SDLK_m, KMOD_LCTRL), HostKey::mute},  // M where a layout has it
        {key(SDL_SCANCODE_M, SDLK_COMMA, KMOD_LCTRL), std::nullopt},
        {key(SDL_SCANCODE_M, SDLK_m), std::nullopt},
        {key(SDL_SCANCODE_F1, SDLK_F1), std::nullopt},
    };
    for (const auto& c : cases) {
        const host::HostKeyRow* row = host::host_key_for(c.pressed);
        // A null row becomes an empty optional before the comparison, so a missing row is never
        // dereferenced and a wrong match shows up as an ordinary mismatch.
        const std::optional<HostKey> got = row != nullptr ? std::optional(row->key) : std::nullopt;
        // The modifiers are printed too, as a decimal number, because the same key stands in
        // several rows: F5 alone and F5 with Ctrl differ only there.
        EXPECT_EQ(got, c.host_key) << SDL_GetScancodeName(c.pressed.scancode) << " mod " << c.pressed.mod;
    }
}

// The BIOS key words the window types for SDL's keys, as a PC's keyboard gives them.
TEST(SdlKeys, KeysGiveThePcsKeyWords) {
    struct Case {
        SDL_Scancode key;
        uint16_t mod;
        // The high byte is the scan code and the low byte the character: 0x1E61 is key 1E typing
        // 'a' (61), and Shift makes it 0x1E41, 'A'. Cursor keys have no character, so their low
        // byte is 0, as in 0x4800.
        std::optional<uint16_t> word;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 0x1E61},
        {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
        // The number pad: digits with NumLock on, or with Shift while it is off; cursor keys otherwise.
        {SDL_SCANCODE_KP_0, KMOD_NUM, 0x5230},
        {SDL_SCANCODE_KP_1, KMOD_NUM, 0x4F31},
        {SDL_SCANCODE_KP_5, KMOD_NUM, 0x4C35},
        {SDL_SCANCODE_KP_7, KMOD_NUM, 0x4737},
        {SDL_SCANCODE_KP_9, KMOD_NUM, 0x4939},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
        {SDL_SCANCODE_KP_3, KMOD_LSHIFT, 0x5133},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, 0x4800},
        {SDL_SCANCODE_KP_0, KMOD_NONE, 0x5200},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 0x5300},
        {SDL_SCANCODE_KP_5, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, 0x352F},
        {SDL_SCANCODE_KP_MINUS, KMOD_NONE, 0x4A2D},
        {SDL_SCANCODE_F13, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) {
        // The sym stays zero, so the expected words have to follow from scancode and modifiers
        // alone.
        SDL_Keysym key{};
        key.scancode = c.key;
        key.mod = c.mod;
        EXPECT_EQ(host::bios_key_word(key), c.word) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

}  // namespace
