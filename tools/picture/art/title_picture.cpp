/*
 * Paints one 320 x 200 picture from back to front on a single canvas that the steps change in
 * place. Sky, nebula and stars go down first, the planet's disc then covers what lies behind it,
 * the sun's glare is added over both, and the lettering comes last. The planet's circle is shared
 * by the step that shades it and the step that dims the glare. The direction of its light is a
 * separate set of numbers, to be kept in line with the sun's position by hand.
 */
#include <algorithm>
#include <cmath>

#include "chrome_title.h"
#include "gradient.h"
#include "logo_font.h"
#include "logo_render.h"
#include "noise.h"
#include "pixel_font.h"
#include "scenes.h"
#include "space_backdrop.h"

namespace picture_art {

using picture_tools::hex;
using picture_tools::mix;
using picture_tools::Rgb;
using picture_tools::RgbImage;

namespace {
constexpr int width = 320, height = 200;
// Goes to the nebula, the stars and the planet's noise, so a new value changes all three at once.
constexpr uint32_t seed = 1995;

// The planet: a banded ice giant whose disc rises from below the picture,
// lit from the right by a sun that is just rising behind its limb.
constexpr float planet_x = 128, planet_y = 470, planet_r = 330;
constexpr float sun_x = 268, sun_y = 171;

// Overwrites the whole canvas, so it has to run before any other step. The last row samples 199 /
// 200 = 0.995, just short of the final stop.
void draw_sky(RgbImage& canvas) {
    const Gradient sky{{0.0f, hex(0x030108)}, {0.45f, hex(0x0E0624)}, {0.8f, hex(0x24104A)}, {1.0f, hex(0x3A1A66)}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) canvas.at(x, y) = sky.at(float(y) / height);
}

void draw_planet(RgbImage& canvas) {
    const Gradient bands{{0.0f, hex(0x12204A)},  {0.3f, hex(0x1E4C86)},  {0.5f, hex(0x3A86B8)},
                         {0.62f, hex(0x86C8E0)}, {0.75f, hex(0x2E6AA4)}, {1.0f, hex(0x142A5C)}};
    const float lx = 0.92f, ly = -0.3f, lz = 0.1f;  // the sun, low behind the limb on the right
    const Rgb air = hex(0x66CCFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            // Four samples a pixel keep the limb smooth.
            for (int s = 0; s < 4; ++s) {
                // s = 0 to 3 gives the offsets (0.25, 0.25), (0.75, 0.25), (0.25, 0.75) and (0.75,
                // 0.75).
                const float fx = float(x) + 0.25f + 0.5f * float(s % 2), fy = float(y) + 0.25f + 0.5f * float(s / 2);
                const float dx = (fx - planet_x) / planet_r, dy = (fy - planet_y) / planet_r;
                const float rr = dx * dx + dy * dy;
                // Fades the rim with the angle away from the light: straight up from the centre it
                // is 0.3 * 0.8 + 0.35 = 0.59. The centre lies far below the last row, so rr is
                // never 0 in the division.
                const float rim_side = std::max(0.0f, (dx * lx + dy * ly) / std::sqrt(rr) * 0.8f + 0.35f);
                if (rr >= 1) {
                    // The atmosphere beyond the limb.
                    const float out = (std::sqrt(rr) - 1) * planet_r;
                    // A tight glow plus a wide one: 1.25 at the limb, about 0.13 at 14 pixels out,
                    // both before rim_side.
                    const float k = (std::exp(-out / 2.5f) * 0.9f + std::exp(-out / 14.0f) * 0.35f) * rim_side;
                    // Each outside sample brings in the canvas once, so after the division by four
                    // a pixel cut by the limb keeps just its share of sky.
                    sum = sum + canvas.at(x, y) + air * k;
                    continue;
                }
                const float dz = std::sqrt(1 - rr);
                // Tilts the bands by about 16 degrees. 0.96 and 0.28 form a unit vector, so the
                // clamp only catches rounding that would make asin return NaN.
                const float latitude = std::asin(std::clamp(dy * 0.96f + dx * 0.28f, -1.0f, 1.0f));
                const float swirl = fbm(dx * 6.0f, latitude * 14.0f, 5, seed + 3);
                const float band = 0.5f + 0.5f * std::sin(latitude * 26.0f + swirl * 5.0f);
                Rgb surface = bands.at(band * 0.85f + swirl * 0.25f);
                const float diffuse = std::max(0.0f, dx * lx + dy * ly + dz * lz);
                // Near 0 over the middle of the disc and 1 at its edge, where dz is 0, so the air
                // colour gathers at the rim.
                const float limb = std::pow(1 - dz, 3.0f);
                surface = surface * (0.08f + 1.05f * diffuse) + air * (limb * 0.9f * rim_side);
                sum = sum + surface;
            }
            canvas.at(x, y) = sum * 0.25f;
        }
}

// Has to describe the same circle as draw_planet, or the dimming of the glare would not follow the
// visible limb.
bool on_planet(float x, float y) {
    const float dx = x - planet_x, dy = y - planet_y;
    return dx * dx + dy * dy < planet_r * planet_r;
}

// The sun's glare: a core hidden behind the planet, a halo, and a long
// horizontal streak as a camera lens would make it.
void draw_sunrise(RgbImage& canvas) {
    const Rgb warm = hex(0xFFD8A0), hot = hex(0xFFFFF0), streak = hex(0x90C8FF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = float(x) + 0.5f - sun_x, dy = float(y) + 0.5f - sun_y;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float hidden = on_planet(float(x) + 0.5f, float(y) + 0.5f) ? 0.3f : 1.0f;
            Rgb add = hot * (std::exp(-r / 5.0f) * 1.6f * hidden) + warm * (std::exp(-r / 30.0f) * 0.45f * hidden);
            // The streak is not scaled by `hidden`, so it crosses the disc at full strength. The
            // sums can pass 1 near the sun.
            add = add + streak * (std::exp(-std::abs(dy) / 1.1f) * std::exp(-std::abs(dx) / 110.0f) * 0.9f);
            canvas.at(x, y) = canvas.at(x, y) + add;
        }
}

void draw_group_name(RgbImage& canvas) {
    const float unit = 3.3f, top = 16;
    const float text_width = logo_text_width("VELTRANE", 1.3f) * unit;
    const LogoLayout layout{(width - text_width) / 2 - 3, top, unit, 0.22f, 1.3f};
    // The two stops at 0.5 switch from one brown to a darker one without a blend. top_px and
    // bottom_px span the glyph height from the layout's own top, so they must move with it.
    const LogoStyle gold{
        .metal = Gradient{{0.0f, hex(0xFFF4C0)},
                          {0.35f, hex(0xF0B040)},
                          {0.5f, hex(0x8A4A10)},
                          {0.5f, hex(0x5A2A08)},
                          {0.7f, hex(0xC07820)},
                          {1.0f, hex(0xFFE090)}},
        .top_px = top,
        .bottom_px = top + logo_glyph_height * unit,
        .bevel_px = 1.6f,
        .outline_px = 1.2f,
        .outline = hex(0x140808),
        .shadow = {.offset_px = 2, .blur_px = 1, .alpha = 0.8f},
        .glow = {},
    };
    draw_logo(canvas, logo_text("VELTRANE", layout), gold);
}

void draw_presents(RgbImage& canvas) {
    const char* text = "PRESENTS";
    const int spacing = 3;
    // Measured with the same scale and spacing as the style below; a difference would put the line
    // off centre.
    const int x = (width - pixel_text_width(text, 1, spacing)) / 2;
    PixelTextStyle style{hex(0xE8D8FF), hex(0x9070D0), hex(0x000000), 0.8f, 1, spacing};
    draw_pixel_text(canvas, x, 47, text, style);
}

void draw_title(RgbImage& canvas) {
    draw_chrome_title(canvas, {.top_px = 64,
                               .unit_px = 6.4f,
                               .bevel_px = 3.2f,
                               .outline_px = 2.2f,
                               .shadow = {.offset_px = 4, .blur_px = 2, .alpha = 0.85f},
                               .glow = {.reach_px = 7, .alpha = 0.35f, .colour = hex(0x8050FF)}});

    // Glints where the light catches the upper left of the letters.
    draw_sparkle(canvas, 26, 67, 9, hex(0xFFFFFF));
    draw_sparkle(canvas, 153, 66, 6, hex(0xE0F0FF));
    draw_sparkle(canvas, 276, 102, 7, hex(0xFFF0D0));
}
}  // namespace

// The order matters: the planet must follow the stars to hide them, and the glare must follow the
// planet because it adds to what is already there.
RgbImage title_picture() {
    RgbImage canvas(width, height);
    draw_sky(canvas);
    draw_nebula(canvas, seed, 40, 150, 0.55f, 0.55f);
    draw_stars(canvas, 420, seed, height, 60, 118);
    draw_planet(canvas);
    draw_sunrise(canvas);
    draw_group_name(canvas);
    draw_presents(canvas);
    draw_title(canvas);
    return canvas;
}

}  // namespace picture_art
