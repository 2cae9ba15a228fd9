#pragma once

#include <cstdint>

// The character sets that interrupt 10h function 11h subfunction 30h points
// at, by the selector passed in BH.
namespace pc::bios_font {

constexpr uint8_t vector_1f_font = 0x00;  // what interrupt 1Fh points at: 8 x 8 characters 128-255
constexpr uint8_t vector_43_font = 0x01;  // what interrupt 43h points at: the graphics characters
constexpr uint8_t rom_8x14 = 0x02;
constexpr uint8_t rom_8x8 = 0x03;
constexpr uint8_t rom_8x8_upper = 0x04;  // characters 128-255
constexpr uint8_t rom_9x14_alternates = 0x05;
constexpr uint8_t rom_8x16 = 0x06;
constexpr uint8_t rom_9x16_alternates = 0x07;

}  // namespace pc::bios_font
