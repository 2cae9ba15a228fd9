/*
 * Tests an object file's values and words each refusal through format. The checks keep no state,
 * so each judges by its arguments alone. Coordinates are compared in 64-bit integers, and floating
 * point serves only for the distance shown in a message.
 */
#include "vector/object_rules.h"

#include <cmath>
#include <cstdio>

namespace korvax::object_rules {

namespace {
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Longer texts are cut at 199 characters. The arguments must match the pattern's conversions
    // in number and type.
    char text[200];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

int64_t squared_length(int64_t x, int64_t y, int64_t z) { return x * x + y * y + z * z; }
}  // namespace

std::string check_vertex_count(int count) {
    if (count < 0) return format("the vertex count is %d, below 0", count);
    if (count > max_vertices) return format("the vertex count is %d, more than the %d allowed", count, max_vertices);
    return {};
}

std::string check_face_count(int count) {
    if (count < 0) return format("the face count is %d, below 0", count);
    if (count > max_faces) return format("the face count is %d, more than the %d allowed", count, max_faces);
    return {};
}

std::string check_vertex(int index, const Point& p) {
    constexpr int64_t limit = int64_t{max_radius} * max_radius;
    // Comparing squares needs no root: (254, 0, 0) gives 64516 and passes, (200, 200, 0) gives
    // 80000 and is refused as 282.8 units.
    const int64_t squared = squared_length(p.x, p.y, p.z);
    if (squared <= limit) return {};
    return format("vertex %d (%d, %d, %d) lies %.1f units from the origin, more than the %d allowed", index, p.x, p.y,
                  p.z, std::sqrt(static_cast<double>(squared)), max_radius);
}

std::string check_corner_count(int face, int count) {
    if (count < min_corners || count > max_corners) {
        return format("face %d has %d corners; a face has %d to %d", face, count, min_corners, max_corners);
    }
    return {};
}

std::string check_corner(int face, int corner, int vertex, int vertex_count) {
    if (vertex >= 0 && vertex < vertex_count) return {};
    if (vertex_count == 0)
        return format("face %d, corner %d: vertex %d does not exist (there are no vertices)", face, corner, vertex);
    return format("face %d, corner %d: vertex %d does not exist (the vertices are 0 to %d)", face, corner, vertex,
                  vertex_count - 1);
}

std::string check_first_corners(int face, const Point& p, const Point& q, const Point& r) {
    const int64_t ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
    const int64_t bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
    // All three parts of the cross product are 0 when the points share a line or two of them
    // coincide: (0, 0, 0), (1, 1, 0), (3, 3, 0) gives 1 * 3 - 1 * 3 = 0. Such a face would have a
    // normal of length 0.
    if (ay * bz - az * by != 0 || az * bx - ax * bz != 0 || ax * by - ay * bx != 0) return {};
    return format("face %d: its first three corners lie on one line, so it has no facing", face);
}

}  // namespace korvax::object_rules
