#pragma once

#include "rgb_image.h"

namespace picture_tools {

constexpr int screen_width = 320;
constexpr int screen_height = 200;

enum class Fit { stretch, letterbox, crop };

// Brings a picture to 320 x 200. Mode 13h's pixels are taller than wide (the
// screen is 4:3), so `letterbox` and `crop` keep the picture's shape as shown.
RgbImage fit_to_screen(const RgbImage& source, Fit fit);

}  // namespace picture_tools
