/*
 * Computes unit vectors in 16.16 form: a model normal for each face of the mesh, and the direction
 * of the light. compute_face_normals reads vertices through the faces' corner lists, so the object
 * must be loaded first; set_light depends on nothing else.
 */
#include "vector/light.h"

#include <cmath>
#include <cstdint>

#include "pc/pc.h"
#include "vector/mesh.h"

namespace korvax {

Fixed16Vector light_vector;
const pc::LoadedGlobal<decltype(light_vector)> light_vector_at_load(light_vector);

namespace {
long double units(Fixed16 value) { return static_cast<long double>(value) / fixed_one; }

Fixed16Vector unit_vector(long double x, long double y, long double z) {
    // The vector must not be zero, or this length divides by zero.
    const long double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<Fixed16>(x / length * fixed_one), static_cast<Fixed16>(y / length * fixed_one),
            static_cast<Fixed16>(z / length * fixed_one)};
}

Fixed16Vector face_normal(const Face& face) {
    const Vertex& p = *face.corners[0];
    const Vertex& q = *face.corners[1];
    const Vertex& r = *face.corners[2];
    const long double ax = units(q.x) - units(p.x), ay = units(q.y) - units(p.y), az = units(q.z) - units(p.z);
    const long double bx = units(r.x) - units(p.x), by = units(r.y) - units(p.y), bz = units(r.z) - units(p.z);
    // The cross product is cut to whole numbers before it is made unit length.
    const auto nx = static_cast<int32_t>(ay * bz - az * by);
    // For corners (0, 0, 0), (1, 0, 0), (0, 1, 0) only nz is nonzero, at 1, and the normal is (0,
    // 0, 65536).
    const auto ny = static_cast<int32_t>(az * bx - ax * bz);
    const auto nz = static_cast<int32_t>(ax * by - ay * bx);
    return unit_vector(nx, ny, nz);
}
}  // namespace

void compute_face_normals() {
    for (Face& face : mesh.faces) face.normal = face_normal(face);
}

void set_light() {
    constexpr long double light_component = 10;
    // Each component comes to 10 / sqrt(300), about 0.577, stored as 37837, with x negative.
    light_vector = unit_vector(-light_component, light_component, light_component);
}

}  // namespace korvax
