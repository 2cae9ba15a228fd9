/*
 * Ray-traces mirrored spheres on a checkered floor at sunset, replacing every pixel of the canvas.
 * draw_sunset_scene sets up the camera and averages nine rays per pixel. trace finds the nearest
 * surface with intersect, tests the sun with in_shadow, and calls itself for reflections; rays
 * that hit nothing take their colour from sky. Ray directions must have unit length, because
 * intersect leaves out the division by their length.
 */
#include "sunset_scene.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "gradient.h"
#include "noise.h"
#include "vec3.h"

namespace picture_art {

using picture_tools::hex;
using picture_tools::mix;
using picture_tools::Rgb;
using picture_tools::RgbImage;

namespace {
constexpr int samples = 3;  // per pixel along each axis
// Bounces after the first hit: depths 0 to 3 follow a reflection, and a surface reached at depth 4
// is shaded without one.
constexpr int max_depth = 4;

struct Sphere {
    Vec3 centre;
    float radius;
    Rgb tint;      // what the mirror reflects is multiplied by this
    Rgb base;      // the sphere's own colour, lit by the sun
    float mirror;  // 0 to 1
};

// Each centre's height equals its radius, so the spheres rest on the floor at y = 0.
const Sphere spheres[] = {
    {{0.0f, 1.25f, 1.6f}, 1.25f, hex(0xE8ECFF), hex(0x101020), 0.9f},
    {{-2.7f, 0.75f, 0.7f}, 0.75f, hex(0xFF9070), hex(0xB01830), 0.45f},
    {{2.5f, 0.6f, 0.4f}, 0.6f, hex(0xFFD070), hex(0xA07018), 0.75f},
    {{1.35f, 0.32f, -1.3f}, 0.32f, hex(0x80C0FF), hex(0x1040A0), 0.5f},
    {{-1.3f, 0.26f, -0.8f}, 0.26f, hex(0xD0FFD0), hex(0x208040), 0.5f},
};

const Vec3 sun_direction = normalised({0.42f, 0.075f, 1.0f});
// A soft light from behind the viewer's left shoulder, so the fronts of the spheres are not lost.
const Vec3 fill_direction = normalised({-0.6f, 0.7f, -0.6f});
const Vec3 eye{0.0f, 1.55f, -6.8f};
const Vec3 look_at{0.0f, 1.0f, 0.0f};

Rgb sky(Vec3 d) {
    static const Gradient above{{0.0f, hex(0xFFB050)},  {0.04f, hex(0xFF7050)}, {0.12f, hex(0xD03C78)},
                                {0.26f, hex(0x5A2080)}, {0.5f, hex(0x1C0C40)},  {1.0f, hex(0x060214)}};
    // Directions below the horizon use the horizon's colour.
    const float e = std::max(d.y, 0.0f);
    Rgb c = above.at(e);
    // Long thin clouds low over the horizon, lit from below.
    const float u = d.x / std::max(d.z, 0.05f);
    // Scaling e by 60 and u by 3 stretches the noise into long, flat streaks. The reversed edges
    // 0.2 and 0.05 make a falling ramp: clouds are full up to 0.05 and gone from 0.2.
    const float cloud = smoothstep(0.55f, 0.8f, fbm(u * 3.0f, e * 60.0f, 4, 77)) * smoothstep(0.2f, 0.05f, e) *
                        smoothstep(0.0f, 0.02f, e);
    c = mix(c, hex(0x601848), cloud * 0.8f);
    const float s = std::max(0.0f, dot(d, sun_direction));
    // These are cosines: the disc is solid within about 2 degrees of the sun's centre and gone by
    // about 2.6.
    const float disc = smoothstep(0.9990f, 0.9994f, s);
    c = c + hex(0xFFF0C0) * (disc * 1.5f) + hex(0xFFA040) * (std::pow(s, 60.0f) * 0.6f) +
        hex(0xFF6040) * (std::pow(s, 8.0f) * 0.25f);
    return c;
}

struct Hit {
    // The distance along the ray; the huge start value lets the first real hit replace it.
    float t = 1e30f;
    Vec3 point, normal;
    const Sphere* sphere = nullptr;  // null: the floor
};

std::optional<Hit> intersect(Vec3 origin, Vec3 d) {
    Hit best;
    bool found = false;
    for (const Sphere& s : spheres) {
        const Vec3 oc = origin - s.centre;
        const float b = dot(oc, d), c = dot(oc, oc) - s.radius * s.radius;
        const float disc = b * b - c;
        if (disc < 0) continue;
        // The nearer root only, so a ray starting inside a sphere does not hit that sphere.
        const float t = -b - std::sqrt(disc);
        // The small minimum keeps a reflected or shadow ray from hitting the very surface it
        // starts on.
        if (t > 1e-3f && t < best.t) {
            best = {t, origin + d * t, {}, &s};
            best.normal = (best.point - s.centre) * (1.0f / s.radius);
            found = true;
        }
    }
    // Level and rising rays skip the floor, which also avoids dividing by almost zero. From the
    // eye's height of 1.55, d.y = -0.1 meets the floor at t = 15.5.
    if (d.y < -1e-5f) {
        const float t = -origin.y / d.y;
        if (t > 1e-3f && t < best.t) {
            best = {t, origin + d * t, {0, 1, 0}, nullptr};
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return best;
}

bool in_shadow(Vec3 point) {
    const std::optional<Hit> hit = intersect(point, sun_direction);
    // A sphere at any distance blocks the sun, which is treated as infinitely far away.
    return hit && hit->sphere != nullptr;
}

Rgb trace(Vec3 origin, Vec3 d, int depth) {
    const std::optional<Hit> hit = intersect(origin, d);
    if (!hit) return sky(d);
    const float sun = in_shadow(hit->point) ? 0.0f : std::max(0.0f, dot(hit->normal, sun_direction));
    const Vec3 r = reflected(d, hit->normal);
    const Rgb ambient = hex(0x30204A);
    if (hit->sphere == nullptr) {
        const bool dark =
            ((static_cast<int>(std::floor(hit->point.x + 0.5f)) + static_cast<int>(std::floor(hit->point.z))) & 1) != 0;
        // Rounding down keeps the tiles regular across zero, where plain casts would merge two of
        // them. For x = 0.7 and z = -1.3 the sum is 1 - 2 = -1, which is odd, so the tile is dark.
        const Rgb tile = dark ? hex(0x0C0624) : hex(0xA898E0);
        Rgb c = tile * (0.45f + 1.6f * sun) + tile * ambient;
        // Soft shadows under the spheres, from the sky above.
        for (const Sphere& s : spheres) {
            const float dx = hit->point.x - s.centre.x, dz = hit->point.z - s.centre.z;
            const float dist = std::sqrt(dx * dx + dz * dz) / s.radius;
            // Right under a sphere's centre this leaves 0.45 of the light; nearby spheres multiply
            // together.
            c = c * (1 - 0.55f * std::exp(-dist * dist * 1.2f));
        }
        // More mirror-like towards the horizon, as a polished floor is.
        const float shine = 0.1f + 0.55f * std::pow(1 - std::abs(d.y), 6.0f);
        if (depth < max_depth) c = mix(c, trace(hit->point, r, depth + 1), shine);
        // The floor fades into the haze of the horizon.
        const float haze = 1 - std::exp(-hit->t / 28.0f);
        // After 28 units about 63 percent of the colour is the sky at the horizon in the same
        // direction, so the far floor runs into it.
        return mix(c, sky({d.x, 0.0f, d.z}), haze);
    }
    const Sphere& s = *hit->sphere;
    const float fill = std::max(0.0f, dot(hit->normal, fill_direction));
    Rgb c = s.base * (0.25f + 1.2f * sun + 0.9f * fill) + s.base * ambient;
    if (depth < max_depth) c = mix(c, trace(hit->point, r, depth + 1) * s.tint, s.mirror);
    // The sun's glint needs its own shadow test, since it comes from the reflected ray and not
    // from `sun`.
    const float glint = in_shadow(hit->point) ? 0 : std::pow(std::max(0.0f, dot(r, sun_direction)), 120.0f);
    const float highlight = std::pow(std::max(0.0f, dot(r, fill_direction)), 60.0f);
    return c + Rgb{1, 0.95f, 0.85f} * (glint * 1.5f) + Rgb{0.9f, 0.9f, 1.0f} * (highlight * 0.9f);
}
}  // namespace

void draw_sunset_scene(RgbImage& canvas) {
    const Vec3 forward = normalised(look_at - eye);
    // This needs a view that is not straight up or down, where the cross product would be zero.
    const Vec3 right = normalised(cross({0, 1, 0}, forward));
    const Vec3 up = cross(forward, right);
    // The screen is 4:3 whatever its pixel count: pixels are taller than wide.
    const float half_width = 0.62f, half_height = half_width * 0.75f;
    const int w = canvas.width(), h = canvas.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const float u = ((float(x) + (float(sx) + 0.5f) / samples) / float(w) * 2 - 1) * half_width;
                    // Flipped because rows count downwards while v points up. Samples sit at 1/6,
                    // 3/6 and 5/6 of the pixel.
                    const float v = (1 - (float(y) + (float(sy) + 0.5f) / samples) / float(h) * 2) * half_height;
                    sum = sum + trace(eye, normalised(forward + right * u + up * v), 0);
                }
            canvas.at(x, y) = sum * (1.0f / (samples * samples));
        }
}

}  // namespace picture_art
