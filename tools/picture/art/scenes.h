#pragma once

#include "../rgb_image.h"

namespace picture_art {

// The opening picture: the group's name and the intro's name in chrome over
// a planet rising out of a starfield.
picture_tools::RgbImage title_picture();

// The end picture: a ray-traced sunset over a checkered floor, with the keys
// of the final screen (space for the sound effect, Escape to leave).
picture_tools::RgbImage end_picture();

}  // namespace picture_art
