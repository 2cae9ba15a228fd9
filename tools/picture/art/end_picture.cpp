/*
 * Paints the closing picture in layers, each over the one before: the sunset, the title with its
 * thanks, the panel and the keys. The order matters because the panel darkens the pixels it finds,
 * so the scene has to be there already and the keys must come later to keep their full colours.
 */
#include <string>

#include "chrome_title.h"
#include "gradient.h"
#include "logo_render.h"
#include "pixel_font.h"
#include "scenes.h"
#include "sunset_scene.h"

namespace picture_art {

using picture_tools::hex;
using picture_tools::mix;
using picture_tools::Rgb;
using picture_tools::RgbImage;

namespace {
constexpr int width = 320, height = 200;
constexpr int panel_top = 163;  // the strip at the bottom where the keys are

void draw_title(RgbImage& canvas) {
    draw_chrome_title(canvas, {.top_px = 9,
                               .unit_px = 3.4f,
                               .bevel_px = 1.8f,
                               .outline_px = 1.4f,
                               .shadow = {.offset_px = 2, .blur_px = 1, .alpha = 0.7f},
                               .glow = {}});

    const char* thanks = "THANKS FOR WATCHING";
    PixelTextStyle style{hex(0xFFF0E0), hex(0xFFB080), hex(0x200818), 0.8f, 1, 2};
    // The 1 and 2 repeat the last two values of the style, so that the width measured for centring
    // belongs to the text as drawn.
    draw_pixel_text(canvas, (width - pixel_text_width(thanks, 1, 2)) / 2, 40, thanks, style);
}

// A darkened strip with a copper bar along its top edge.
void draw_panel(RgbImage& canvas) {
    const Gradient copper{{0.0f, hex(0x300818)}, {0.5f, hex(0xFFD0A0)}, {1.0f, hex(0x300818)}};
    // Starts three rows above the panel so that the bar straddles its edge. The bar covers rows
    // 160 to 164, which take the gradient at 0, 0.25, 0.5, 0.75 and 1, so row 162 is the
    // brightest.
    for (int y = panel_top - 3; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb& p = canvas.at(x, y);
            if (y < panel_top + 2) {
                p = copper.at(float(y - (panel_top - 3)) / 4.0f);
            } else {
                // Dims the scene to 35 percent and then moves it 30 percent toward dark purple,
                // which leaves about a quarter of the original colour showing through.
                p = mix(p * 0.35f, hex(0x0A0418), 0.3f);
            }
        }
}

// A key with its label, and what it does beside it.
struct KeyHint {
    const char* label;
    const char* meaning;
    int key_width;
};

// Returns the x where the meaning's text ends, from which draw_keys places the next key.
int draw_key(RgbImage& canvas, int x, int y, const KeyHint& hint) {
    const int key_height = 19;
    const float c = 2.5f, x0 = float(x), y0 = float(y), x1 = float(x + hint.key_width), y1 = float(y + key_height);
    // The cap is a rectangle with its corners cut off by c pixels, given as eight points clockwise
    // from the top left.
    const Shape cap{{{{x0 + c, y0},
                      {x1 - c, y0},
                      {x1, y0 + c},
                      {x1, y1 - c},
                      {x1 - c, y1},
                      {x0 + c, y1},
                      {x0, y1 - c},
                      {x0, y0 + c}}}};
    // The gradient runs from the cap's top to its bottom, so the shading follows the key if its
    // height changes.
    const LogoStyle plastic{
        .metal = Gradient{{0.0f, hex(0xF4F0FF)}, {0.6f, hex(0xC8C4D8)}, {1.0f, hex(0x8C88A0)}},
        .top_px = y0,
        .bottom_px = y1,
        .bevel_px = 3.0f,
        .bend = 0.25f,
        .specular = 0.25f,
        .shininess = 8,
        .outline_px = 1.0f,
        .outline = hex(0x08040C),
        .shadow = {.offset_px = 2, .blur_px = 1, .alpha = 0.8f},
        .glow = {},
    };
    draw_logo(canvas, cap, plastic);

    const PixelTextStyle label{hex(0x302840), hex(0x302840), {}, 0, 1, 1};
    draw_pixel_text(canvas, x + (hint.key_width - pixel_text_width(hint.label)) / 2, y + 5, hint.label, label);
    const PixelTextStyle meaning{hex(0xFFF4B0), hex(0xFF9040), hex(0x000000), 0.9f, 1, 1};
    const int text_x = x + hint.key_width + 7;
    draw_pixel_text(canvas, text_x, y + 6, hint.meaning, meaning);
    return text_x + pixel_text_width(hint.meaning);
}

void draw_keys(RgbImage& canvas) {
    const KeyHint space{"SPACE", "SOUND FX", 86};
    const KeyHint escape{"ESC", "EXIT", 30};
    const int gap = 28;
    // Repeats draw_key's layout, key width, 7 pixels and meaning, for both keys with the gap
    // between them. The 7 has to match the one in draw_key, or the row is no longer centred.
    const int total = space.key_width + 7 + pixel_text_width(space.meaning) + gap + escape.key_width + 7 +
                      pixel_text_width(escape.meaning);
    // Puts the 19-pixel keys at rows 172 to 190, leaving 9 rows of the panel above them and 9
    // below.
    const int y = panel_top + 9;
    const int after_space = draw_key(canvas, (width - total) / 2, y, space);
    draw_key(canvas, after_space + gap, y, escape);
}
}  // namespace

RgbImage end_picture() {
    RgbImage canvas(width, height);
    draw_sunset_scene(canvas);
    draw_title(canvas);
    draw_panel(canvas);
    draw_keys(canvas);
    return canvas;
}

}  // namespace picture_art
