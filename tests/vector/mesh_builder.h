#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "vector/light.h"
#include "vector/mesh.h"
#include "vector/transform.h"
#include "vector/trig_tables.h"

namespace test {

// Puts a mesh together in host memory, without a file: model points in
// whole units and faces as vertex numbers with a base colour.
struct FaceCorners {
    std::vector<int> corners;
    int16_t base_colour = 1;
};

inline void make_mesh(std::initializer_list<std::array<int, 3>> points, std::initializer_list<FaceCorners> faces) {
    korvax::mesh = korvax::Mesh{};
    for (const auto& p : points) {
        const korvax::Fixed16 x = p[0] * korvax::fixed_one, y = p[1] * korvax::fixed_one, z = p[2] * korvax::fixed_one;
        korvax::mesh.vertices.push_back({x, y, z, x, y, z, 0, 0, 0});
    }
    korvax::mesh.corner_lists.reserve(faces.size());
    for (const FaceCorners& given : faces) {
        auto& list = korvax::mesh.corner_lists.emplace_back();
        for (int c : given.corners) list.push_back(&korvax::mesh.vertices[c]);
        korvax::Face face;
        face.corner_count = static_cast<int16_t>(list.size());
        face.base_colour = given.base_colour;
        face.corners = list;
        korvax::mesh.faces.push_back(face);
    }
    korvax::mesh.vertex_count = static_cast<int16_t>(korvax::mesh.vertices.size());
    korvax::mesh.face_count = static_cast<int16_t>(korvax::mesh.faces.size());
}

// A vertex already projected: screen column, row and depth as a frame leaves them.
inline korvax::Vertex screen_vertex(int16_t sx, int16_t sy, int16_t depth = -100) {
    korvax::Vertex v;
    v.sx = sx;
    v.sy = sy;
    v.depth = depth;
    return v;
}

// The set-up the show relies on, with the angles at 0.
inline void prepare_tables() {
    korvax::build_trig_tables();
    korvax::set_light();
    korvax::angle_x = korvax::angle_y = korvax::angle_z = 0;
}

}  // namespace test
