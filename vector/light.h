#pragma once

#include "vector/fixed.h"

namespace korvax {

// Unit vector in the view frame, fixed for the whole run.
extern Fixed16Vector light_vector;

// Sets the unit model normal of every face of `mesh` from its first three corners.
void compute_face_normals();
void set_light();

}  // namespace korvax
