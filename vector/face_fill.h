#pragma once

#include "pc/pc.h"
#include "vector/mesh.h"

namespace korvax {

// Clips one visible face to the near plane and the screen and fills what is
// left on the hidden page as a fan of triangles from its first point.
void fill_face(pc::Cpu& m, const Face& face);

}  // namespace korvax
