#pragma once

#include <string_view>

#include "../rgb_image.h"

namespace picture_art {

// A small 5 x 7 pixel face for captions: capitals, digits and a little
// punctuation, 6 pixels from letter to letter at scale 1.
constexpr int pixel_glyph_width = 5;
constexpr int pixel_glyph_height = 7;

int pixel_text_width(std::string_view text, int scale = 1, int spacing = 1);

// Draws the text with its top left at (x, y), each font pixel `scale` pixels
// wide, shaded from `top` to `bottom` down the letters; a shadow one pixel
// down and right when `shadow_alpha` > 0.
struct PixelTextStyle {
    picture_tools::Rgb top;
    picture_tools::Rgb bottom;
    picture_tools::Rgb shadow{};
    float shadow_alpha = 0.0f;
    int scale = 1;
    int spacing = 1;
};
void draw_pixel_text(picture_tools::RgbImage& canvas, int x, int y, std::string_view text, const PixelTextStyle& style);

}  // namespace picture_art
