/*
 * Turns each face's rotated normal into a palette index, so it must run after rotate_normals and
 * with light_vector set.
 */
#include "vector/shading.h"

#include <cmath>
#include <cstdint>

#include "vector/light.h"
#include "vector/mesh.h"

namespace korvax {

namespace {
constexpr int shade_block = 32;

int16_t shade_of(const Fixed16Vector& v) {
    const Fixed16 dot = wrap_add(wrap_add(fixed_mul(v.x, light_vector.x), fixed_mul(v.y, light_vector.y)),
                                 fixed_mul(v.z, light_vector.z));
    // Through single precision, exact at these magnitudes: the same as dot >> 12.
    const float sixteenths = static_cast<float>(dot) / 4096.0f;
    // Floor differs from truncation below 0: a dot of -1 gives -1. A dot of 32768 gives 8, which
    // with base colour 2 makes index 72.
    return static_cast<int16_t>(std::floor(sixteenths));
}
}  // namespace

void shade_faces() {
    for (Face& face : mesh.faces) {
        face.colour = static_cast<int16_t>(shade_block * face.base_colour + shade_of(face.view_normal));
    }
}

}  // namespace korvax
