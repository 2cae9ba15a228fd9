#pragma once

#include <cstdint>

#include "vector/fixed.h"

namespace korvax {

// Whole degrees 0 to 359, set and stepped by the show between frames.
extern int16_t angle_x;
extern int16_t angle_y;
extern int16_t angle_z;

// The eye sits this many units from the model origin along the rotated z
// axis, looking toward negative z.
constexpr int16_t viewer_distance = 256;

// The turn of this frame: the cosines and sines of the three angles.
struct Rotation {
    Fixed16 ca, sa;  // angle_x
    Fixed16 cb, sb;  // angle_y
    Fixed16 cc, sc;  // angle_z
};

Rotation current_rotation();
// Three steps, each on the results of the one before; the first two also
// exchange or mirror two axes. At angle 0, (x, y, z) becomes (-x, z, y).
Fixed16Vector rotate(const Rotation& r, const Fixed16Vector& p);

// Rotates and projects every vertex of `mesh`: rx, ry, rz, sx, sy, depth.
void transform_vertices();
// Turns every face normal into its negated view normal.
void rotate_normals();

}  // namespace korvax
