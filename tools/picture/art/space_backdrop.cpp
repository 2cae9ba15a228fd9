/*
 * Adds stars and coloured gas to a canvas that already holds its sky, since both functions add
 * light to what is there. Star positions and cloud shapes come from hashes of the seed, so the
 * same arguments give the same picture.
 */
#include "space_backdrop.h"

#include <cmath>

#include "logo_render.h"
#include "noise.h"

namespace picture_art {

using picture_tools::hex;
using picture_tools::mix;
using picture_tools::Rgb;
using picture_tools::RgbImage;

void draw_stars(RgbImage& canvas, int count, uint32_t seed, float max_y, float keep_clear_top,
                float keep_clear_bottom) {
    const Rgb tints[] = {hex(0xFFFFFF), hex(0xBFD8FF), hex(0xFFE8C0), hex(0xFFC8E8)};
    for (int i = 0; i < count; ++i) {
        // Each star owns four consecutive hash indices, so raising the count adds stars without
        // moving the earlier ones.
        const uint32_t n = static_cast<uint32_t>(i) * 4;
        const float x = random01(n, seed) * float(canvas.width());
        const float y = random01(n + 1, seed) * max_y;
        // Cubing makes most stars dim: 0.5 becomes 0.125, and passing 0.82 takes a draw above
        // about 0.936.
        const float b = std::pow(random01(n + 2, seed), 3.0f);
        const Rgb tint = tints[hash(n + 3 + seed) % 4];
        // A bright star inside the kept-clear rows is not dropped; it is drawn as a soft dot
        // below.
        if (b > 0.82f && (y < keep_clear_top || y > keep_clear_bottom)) {
            draw_sparkle(canvas, x, y, 3.0f + 6.0f * (b - 0.82f) / 0.18f, tint * 0.8f);
            continue;
        }
        // A dim star is a soft dot that falls between pixels.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                if (px < 0 || py < 0 || px >= canvas.width() || py >= canvas.height()) continue;
                const float ex = float(px) + 0.5f - x, ey = float(py) + 0.5f - y;
                const float k = std::exp(-(ex * ex + ey * ey) * 2.2f) * (0.15f + 0.85f * b);
                canvas.at(px, py) = canvas.at(px, py) + tint * k;
            }
    }
}

void draw_nebula(RgbImage& canvas, uint32_t seed, float x0, float y0, float slope, float strength) {
    const Rgb warm = hex(0xB0307A), cool = hex(0x2A88C0);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const float fx = float(x), fy = float(y);
            // Rows grow downwards, so a positive slope makes the band's centre line rise to the
            // right. At 48 rows from it the band has fallen to about 0.37.
            const float across = (fy - y0 + slope * (fx - x0)) / 48.0f;
            const float band = std::exp(-across * across);
            const float cloud = fbm(fx / 70.0f, fy / 55.0f, 6, seed);
            const float wisps = fbm(fx / 30.0f + 3.1f, fy / 22.0f + 8.7f, 4, seed + 7);
            // Noise sums below 0.38 give no gas at all, which leaves dark gaps inside the band.
            float density = smoothstep(0.38f, 0.8f, cloud * 0.75f + wisps * 0.35f) * band;
            const Rgb colour = mix(warm, cool, smoothstep(0.3f, 0.7f, fbm(fx / 90.0f, fy / 90.0f, 3, seed + 13)));
            canvas.at(x, y) = canvas.at(x, y) + colour * (density * strength);
        }
}

}  // namespace picture_art
