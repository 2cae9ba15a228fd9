#pragma once

#include <cstdint>
#include <string>

// What an object file must satisfy for the renderer to draw it safely. The
// reader and the converter of the tools both check through these, so a file
// one accepts the other accepts too. Each check gives an empty text when the
// value is good, otherwise the problem in words, naming the face or vertex.
// Faces and vertices are counted from 0, as the file's corner numbers count.
namespace korvax::object_rules {

constexpr int max_vertices = 2184;  // each array stays one block below 64 KB
constexpr int max_faces = 1260;
constexpr int min_corners = 3;
// The work polygon holds 50 points; a convex face gains at most one point at
// each of the five clipping planes.
constexpr int max_corners = 45;
constexpr int max_radius = 254;  // keeps every rotated vertex 2 units in front of the eye

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

std::string check_vertex_count(int count);
std::string check_face_count(int count);
std::string check_vertex(int index, const Point& p);
std::string check_corner_count(int face, int count);
std::string check_corner(int face, int corner, int vertex, int vertex_count);
// The first three corners give the face its normal and its facing.
std::string check_first_corners(int face, const Point& p, const Point& q, const Point& r);

}  // namespace korvax::object_rules
