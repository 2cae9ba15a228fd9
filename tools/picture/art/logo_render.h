#pragma once

#include "../rgb_image.h"
#include "gradient.h"
#include "mask.h"

namespace picture_art {

// How a logo is lit: a polished metal face with chamfered edges reflecting
// `metal` (read from the letters' top to their bottom, bent by the slope of
// the bevels), a dark outline, a soft drop shadow and an optional glow.
struct LogoStyle {
    Gradient metal{{0, {}}, {1, {1, 1, 1}}};
    float top_px = 0;  // where the gradient starts and ends on the screen
    float bottom_px = 1;
    float bevel_px = 3;
    float bend = 0.35f;  // how far a bevel's slope shifts the reflection
    float specular = 0.9f;
    float shininess = 24;
    float outline_px = 1.5f;
    picture_tools::Rgb outline{};
    struct Shadow {
        int offset_px = 3;  // down and to the right
        int blur_px = 2;
        float alpha = 0.7f;
    } shadow;
    struct Glow {
        float reach_px = 0;  // 0: none
        float alpha = 0;
        picture_tools::Rgb colour{};
    } glow;
};

void draw_logo(picture_tools::RgbImage& canvas, const Shape& shape, const LogoStyle& style);

// A four-pointed star glint, added onto the picture.
void draw_sparkle(picture_tools::RgbImage& canvas, float x, float y, float size_px, picture_tools::Rgb colour);

}  // namespace picture_art
