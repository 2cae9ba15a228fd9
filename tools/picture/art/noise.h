#pragma once

#include <cmath>
#include <cstdint>

// Deterministic randomness for the procedural art: every value comes from a
// hash of its inputs, so the pictures are the same on every machine.
namespace picture_art {

inline uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
inline uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    return hash(static_cast<uint32_t>(x) * 0x9E3779B1u ^ hash(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
}
// Uniform in [0, 1).
inline float random01(uint32_t index, uint32_t seed) {
    return static_cast<float>(hash(index * 0x2545F491u + hash(seed)) >> 8) / 16777216.0f;
}

// Value noise in [0, 1], smooth between the integer lattice points.
inline float value_noise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto at = [&](int32_t dx, int32_t dy) {
        return static_cast<float>(hash(ix + dx, iy + dy, seed) >> 8) / 16777216.0f;
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal sum of octaves, normalised to [0, 1].
inline float fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += value_noise(x, y, seed + static_cast<uint32_t>(i) * 101u) * amplitude;
        total += amplitude;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.7f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

inline float smoothstep(float edge0, float edge1, float x) {
    const float t = std::fmin(std::fmax((x - edge0) / (edge1 - edge0), 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

}  // namespace picture_art
