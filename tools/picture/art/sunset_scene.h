#pragma once

#include "../rgb_image.h"

namespace picture_art {

// A ray-traced scene in the manner of the time: mirror spheres on an endless
// checkered floor under a sunset sky, supersampled for smooth edges.
void draw_sunset_scene(picture_tools::RgbImage& canvas);

}  // namespace picture_art
