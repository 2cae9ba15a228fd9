// The BIOS key words the window types for SDL's keys, as a PC's keyboard gives them.
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(SdlKeys, KeysGiveThePcsKeyWords) {
    struct Case {
        SDL_Scancode key;
        uint16_t mod;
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
        SDL_Keysym key{};
        key.scancode = c.key;
        key.mod = c.mod;
        EXPECT_EQ(host::bios_key_word(key), c.word) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

}  // namespace
