/*
 * Turns the mesh by the three show angles and projects it onto the page. Both passes take their
 * sines and cosines from current_rotation and send each vector through rotate, so the angles must
 * not change between them. Vertices get view coordinates, a screen position and a depth; normals
 * are only turned and negated, as directions need no projection.
 */
#include "vector/transform.h"

#include "pc/pc.h"
#include "vector/mesh.h"
#include "vector/trig_tables.h"

namespace korvax {

int16_t angle_x = 0;
const pc::LoadedGlobal<decltype(angle_x)> angle_x_at_load(angle_x);
int16_t angle_y = 0;
const pc::LoadedGlobal<decltype(angle_y)> angle_y_at_load(angle_y);
int16_t angle_z = 0;
const pc::LoadedGlobal<decltype(angle_z)> angle_z_at_load(angle_z);

namespace {
constexpr int16_t centre_column = 160;
constexpr int16_t centre_row = 120;

// The upper 16 bits of q * 256 in Fixed16, which is q shifted right by 8.
int16_t screen_offset(Fixed16 q) { return static_cast<int16_t>(q >> 8); }
}  // namespace

Rotation current_rotation() {
    // The angles index the 360-entry tables directly, so they must lie in 0 to 359 and
    // build_trig_tables must have run.
    return {cos_table[angle_x], sin_table[angle_x], cos_table[angle_y],
            sin_table[angle_y], cos_table[angle_z], sin_table[angle_z]};
}

Fixed16Vector rotate(const Rotation& r, const Fixed16Vector& p) {
    // About x.
    const Fixed16 x1 = p.x;
    const Fixed16 y1 = wrap_add(fixed_mul(p.y, r.sa), fixed_mul(p.z, r.ca));
    const Fixed16 z1 = wrap_sub(fixed_mul(p.y, r.ca), fixed_mul(p.z, r.sa));
    // About y.
    const Fixed16 x2 = wrap_add(fixed_mul(wrap_neg(x1), r.cb), fixed_mul(z1, r.sb));
    // Uses x1, not the x2 just computed: both results of a step need its unturned inputs.
    const Fixed16 z2 = wrap_add(fixed_mul(x1, r.sb), fixed_mul(z1, r.cb));
    // About z.
    const Fixed16 x3 = wrap_sub(fixed_mul(x2, r.cc), fixed_mul(y1, r.sc));
    const Fixed16 y3 = wrap_add(fixed_mul(x2, r.sc), fixed_mul(y1, r.cc));
    return {x3, y3, z2};
}

void transform_vertices() {
    const Rotation r = current_rotation();
    for (Vertex& v : mesh.vertices) {
        const Fixed16Vector turned = rotate(r, {v.x, v.y, v.z});
        v.rx = turned.x;
        v.ry = turned.y;
        v.rz = turned.z;
        const Fixed16 den = wrap_sub(v.rz, viewer_distance * fixed_one);  // negative in front of the eye
        // The negative divisor mirrors the offset: with rz 0, an rx of -10 units gives 10/256,
        // which is 2560 in Fixed16, shifted to 10, so column 170.
        v.sx = static_cast<int16_t>(centre_column + screen_offset(fixed_div(v.rx, den)));
        v.sy = static_cast<int16_t>(centre_row + screen_offset(fixed_div(v.ry, den)));
        v.depth = static_cast<int16_t>((v.rz >> 16) - viewer_distance);
    }
}

void rotate_normals() {
    const Rotation r = current_rotation();
    for (Face& face : mesh.faces) {
        const Fixed16Vector turned = rotate(r, face.normal);
        face.view_normal = {wrap_neg(turned.x), wrap_neg(turned.y), wrap_neg(turned.z)};
    }
}

}  // namespace korvax
