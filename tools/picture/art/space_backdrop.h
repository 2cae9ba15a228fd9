#pragma once

#include <cstdint>

#include "../rgb_image.h"

namespace picture_art {

// Night sky pieces shared by the pictures.
// Scattered stars of many brightnesses, a few of them with glints, though
// none between the rows `keep_clear_top` and `keep_clear_bottom`.
void draw_stars(picture_tools::RgbImage& canvas, int count, uint32_t seed, float max_y, float keep_clear_top,
                float keep_clear_bottom);
// A drifting cloud of gas, brightest along a band through (x0, y0) rising by `slope`.
void draw_nebula(picture_tools::RgbImage& canvas, uint32_t seed, float x0, float y0, float slope, float strength);

}  // namespace picture_art
