#pragma once

#include "../rgb_image.h"
#include "logo_render.h"

namespace picture_art {

// The intro's name in chrome, centred across the picture: a blue sky above a
// sharp horizon and a warm ground below it, as polished metal reflects them.
struct ChromeTitle {
    float top_px;
    float unit_px;  // pixels per unit of the logo face
    float bevel_px;
    float outline_px;
    LogoStyle::Shadow shadow;
    LogoStyle::Glow glow;
};

void draw_chrome_title(picture_tools::RgbImage& canvas, const ChromeTitle& title);

}  // namespace picture_art
