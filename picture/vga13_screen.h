#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The mode-13h screen: 320 x 200 bytes at screen_segment:0, row after row.
constexpr uint16_t screen_segment = 0xA000;
constexpr int16_t screen_width = 320;
constexpr int16_t screen_height = 200;
constexpr uint16_t screen_bytes = 64000;

// Fills the screen as 32000 words of `pattern`: its low byte at even
// addresses, its high byte at odd ones. 0 gives colour 0 everywhere.
void vga13_clear(pc::Cpu& m, uint16_t pattern);

// The far address of pixel (x, y): screen_segment:(x + 320 y).
pc::FarPtr vga13_pixel_address(int16_t x, int16_t y);

}  // namespace korvax
