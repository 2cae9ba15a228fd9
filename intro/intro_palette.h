#pragma once

#include "picture/palette_type.h"

namespace korvax {

// The show's palette. 0-15 are the standard colours; ramp b (1 to 7) fills
// entries 32 b - 16 to 32 b + 15 from bright to dark, the blocks the face
// shading picks by 32 x base_colour + shade; 240-255 are the show's own.
extern const Palette intro_palette;

}  // namespace korvax
