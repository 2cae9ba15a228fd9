/*
 * Small value type for 3D geometry, with each operation returning a new vector.
 */
#pragma once

#include <cmath>

namespace picture_art {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not be zero: the division would give infinity and the product NaN.
inline Vec3 normalised(Vec3 v) { return v * (1.0f / std::sqrt(dot(v, v))); }
// n must have unit length. With d = (1, -1, 0) and n = (0, 1, 0) the result is (1, 1, 0).
inline Vec3 reflected(Vec3 d, Vec3 n) { return d - n * (2 * dot(d, n)); }

}  // namespace picture_art
