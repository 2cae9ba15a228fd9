#pragma once

#include <array>
#include <cstdint>

// The character sets of the emulated video ROM, converted at build time from
// freely licensed bitmap fonts (see the README): one byte per glyph row, the
// leftmost pixel in bit 7, glyphs in character-code order.
namespace pc::rom_fonts {

extern const std::array<uint8_t, 128 * 8> font_8x8;    // characters 0-127
extern const std::array<uint8_t, 256 * 14> font_8x14;  // code page 437
extern const std::array<uint8_t, 256 * 16> font_8x16;  // code page 437
extern const char notice[];                            // the fonts' copyright notices

}  // namespace pc::rom_fonts
