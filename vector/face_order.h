#pragma once

#include <array>
#include <cstdint>

#include "vector/mesh.h"

namespace korvax {

constexpr int visible_capacity = 100;

// This frame's front faces in front of the eye, as whole copies, far to near
// once sorted. When more qualify than there is room for, the first 100 in
// file order are kept.
extern std::array<Face, visible_capacity> visible_faces;
extern int16_t visible_count;

// True when the first three corners run clockwise on the screen (rows grow
// downward) or lie on one line there.
bool face_is_front(const Face& face);
// Fills the bounds of every front face and copies those wholly in front of the eye.
void select_faces();
// Ascending mid_depth, by exchanges of neighbours, so equal keys keep their order.
void sort_faces();

}  // namespace korvax
