#pragma once

#include <array>
#include <cstdint>

namespace tools {

constexpr int frame_width = 320;
constexpr int frame_height = 240;

using Frame = std::array<uint8_t, frame_width * frame_height>;

// Fills the pixels the display's triangle filler covers: on each row below the
// top vertex down to the bottom one, the columns from ceil(left edge) to
// ceil(right edge) when those differ; cut to the frame.
void soft_fill_triangle(Frame& frame, int x0, int y0, int x1, int y1, int x2, int y2, uint8_t colour);

}  // namespace tools
