/*
 * Paints a shape as bevelled metal by way of a distance field. draw_logo rasterises the shape at
 * four times the resolution, sorts the samples by signed distance into metal, outline and glow,
 * and averages them into per-pixel buffers. It then lays shadow, glow and letters over the canvas
 * in that order, so the background has to be painted first. draw_sparkle works on its own and adds
 * light straight to the canvas.
 */
#include "logo_render.h"

#include <algorithm>
#include <cmath>

#include "vec3.h"

namespace picture_art {

using picture_tools::Rgb;
using picture_tools::RgbImage;

namespace {
// Sixteen samples make up one pixel, so mask memory and drawing time grow with the square of this
// number.
constexpr int supersample = 4;  // samples per pixel along each axis

const Vec3 light = normalised({-0.6f, -0.8f, 1.0f});  // from the upper left, in front

// A box blur of a single-channel picture, run twice along each axis.
std::vector<float> blurred(std::vector<float> v, int w, int h, int radius) {
    // The second pass turns the flat box profile into a smoother falloff. A radius of 0 returns
    // the input unchanged.
    if (radius <= 0) return v;
    std::vector<float> tmp(v.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                // Clamping repeats the border value, so the divisor stays 2 * radius + 1 right up
                // to the edge.
                for (int k = -radius; k <= radius; ++k) sum += v[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                tmp[size_t(y) * w + x] = sum / float(2 * radius + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) sum += tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                v[size_t(y) * w + x] = sum / float(2 * radius + 1);
            }
    }
    return v;
}

// The lit metal at one sample inside the letters.
Rgb metal_at(const LogoStyle& style, float depth_px, float gx, float gy, float y_px) {
    Vec3 n{0, 0, 1};
    if (depth_px < style.bevel_px) {
        const float l = std::sqrt(gx * gx + gy * gy);
        // Depth grows inwards, so the negated gradient tilts the normal outwards. Where opposite
        // edges meet, the gradient can vanish; the flat normal is kept there to avoid dividing by
        // zero.
        if (l > 1e-4f) n = normalised({-gx / l, -gy / l, 1.0f});  // a 45-degree chamfer rising inwards
    }
    const Vec3 r{2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1};  // the view straight on, reflected
    // 0 at top_px and 1 at bottom_px, which must differ. A bevel facing straight up has r.y = -1
    // and so reads the gradient `bend` higher.
    const float v = (y_px - style.top_px) / (style.bottom_px - style.top_px);
    Rgb c = style.metal.at(v + style.bend * r.y);
    // Dividing by light.z makes a flat face exactly 1, so its factor is 0.55 + 0.45 = 1 and the
    // metal colour is unchanged.
    const float facing = std::clamp(dot(n, light) / light.z, 0.0f, 1.4f);
    c = c * (0.55f + 0.45f * facing);
    // The clamp comes before the power because a negative base with a fractional exponent gives
    // NaN.
    const float glint = std::pow(std::max(0.0f, dot(r, light)), style.shininess) * style.specular;
    return c + Rgb{glint, glint, glint};
}
}  // namespace

void draw_logo(RgbImage& canvas, const Shape& shape, const LogoStyle& style) {
    const int w = canvas.width(), h = canvas.height();
    const int sw = w * supersample, sh = h * supersample;
    Mask mask(sw, sh);
    mask.draw(shape, supersample);
    const std::vector<float> sd = signed_distance(mask);
    auto depth = [&](int x, int y) {
        // Depth is in pixels, like the style's sizes. Clamping lets the gradient below read one
        // sample past the border.
        return sd[size_t(std::clamp(y, 0, sh - 1)) * sw + std::clamp(x, 0, sw - 1)] / float(supersample);
    };

    // Per pixel: the covered part (letters and outline) and the glow beyond it.
    std::vector<Rgb> colour(size_t(w) * h);
    std::vector<float> cover(size_t(w) * h, 0), glow(size_t(w) * h, 0);
    const float per_sample = 1.0f / float(supersample * supersample);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const float d = depth(x, y);
            const size_t pixel = size_t(y / supersample) * w + size_t(x / supersample);
            if (d > 0) {
                const float gx = depth(x + 1, y) - depth(x - 1, y), gy = depth(x, y + 1) - depth(x, y - 1);
                colour[pixel] =
                    colour[pixel] + metal_at(style, d, gx, gy, (float(y) + 0.5f) / supersample) * per_sample;
                // Colours are added already weighted by coverage, so the final blend must not
                // multiply them by cover again.
                cover[pixel] += per_sample;
            } else if (-d < style.outline_px) {
                colour[pixel] = colour[pixel] + style.outline * per_sample;
                cover[pixel] += per_sample;
            } else if (style.glow.reach_px > 0) {
                // The glow is 1 at the outline's outer edge and falls to about 0.37 after
                // reach_px.
                glow[pixel] += std::exp(-(-d - style.outline_px) / style.glow.reach_px) * per_sample;
            }
        }
    }

    // The shadow falls from the covered shape, offset and softened.
    std::vector<float> shadow(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Reading from up and left moves the shadow down and right; pixels whose source lies
            // off the canvas stay unshadowed.
            const int from_x = x - style.shadow.offset_px, from_y = y - style.shadow.offset_px;
            if (from_x >= 0 && from_y >= 0 && from_x < w && from_y < h)
                shadow[size_t(y) * w + x] = cover[size_t(from_y) * w + from_x];
        }
    shadow = blurred(std::move(shadow), w, h, style.shadow.blur_px);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            Rgb& p = canvas.at(x, y);
            // The glow is added after the darkening, so the shadow does not dim it.
            p = p * (1 - shadow[i] * style.shadow.alpha) + style.glow.colour * (glow[i] * style.glow.alpha);
            p = p * (1 - cover[i]) + colour[i];
        }
}

void draw_sparkle(RgbImage& canvas, float cx, float cy, float size_px, Rgb colour) {
    // The rays reach zero at size_px, which bounds the square to visit. size_px must be positive,
    // as it is a divisor below.
    const int reach = static_cast<int>(std::ceil(size_px));
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
        for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
            if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) continue;
            const float ax = std::abs(float(x) + 0.5f - cx), ay = std::abs(float(y) + 0.5f - cy);
            // Two thin rays that taper to nothing at `size_px`, and a small round core.
            const float ray_h = std::max(0.0f, 1 - ax / size_px) * std::exp(-ay * ay * 1.5f);
            const float ray_v = std::max(0.0f, 1 - ay / size_px) * std::exp(-ax * ax * 1.5f);
            const float core = std::exp(-(ax * ax + ay * ay) / (size_px * 0.08f + 0.5f));
            // At the exact centre both rays and the core are 1, a sum of 3, which is held to 1.5.
            const float k = std::min(1.5f, ray_h * ray_h + ray_v * ray_v + core);
            canvas.at(x, y) = canvas.at(x, y) + colour * k;
        }
    }
}

}  // namespace picture_art
