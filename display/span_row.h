#pragma once

#include <cstdint>

#include "display/video_window.h"
#include "pc/pc.h"

namespace korvax {

// The span filler on whole ints, so that a triangle's edges near the ends of
// the 16-bit range are clipped rather than wrapped; the mask is the caller's.
void fill_span_row(pc::Cpu& m, video_window::MapMask& mask, int left, int right, int y, uint8_t colour, uint16_t page);

}  // namespace korvax
