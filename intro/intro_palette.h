#pragma once

#include <array>
#include <cstdint>

namespace korvax {

// The show's palette: 256 entries of red, green and blue, each 0 to 63 as the
// DAC takes them. 0-15 are the standard colours; ramp b (1 to 7) fills
// entries 32 b - 16 to 32 b + 15 from bright to dark, the blocks the face
// shading picks by 32 x base_colour + shade; 240-255 are the show's own.
extern const std::array<uint8_t, 768> intro_palette;

}  // namespace korvax
