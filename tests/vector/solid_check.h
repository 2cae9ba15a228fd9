#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "vector/mesh.h"

namespace test {

// The loaded mesh is a closed convex solid whose faces are flat and wound
// outward (clockwise seen from outside): every vertex lies on the inner side
// of every face's plane, each face's corners on it, and every edge is walked
// once each way.
inline void expect_closed_convex_outward(const korvax::Mesh& mesh) {
    struct V {
        int64_t x, y, z;
    };
    auto at = [](const korvax::Vertex* v) { return V{v->x / 65536, v->y / 65536, v->z / 65536}; };
    std::map<std::pair<const void*, const void*>, int> edges;
    for (const korvax::Face& face : mesh.faces) {
        const V p = at(face.corners[0]), q = at(face.corners[1]), r = at(face.corners[2]);
        const V a{q.x - p.x, q.y - p.y, q.z - p.z}, b{r.x - p.x, r.y - p.y, r.z - p.z};
        const V n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        auto side = [&](const korvax::Vertex* v) {
            const V w = at(v);
            return n.x * (w.x - p.x) + n.y * (w.y - p.y) + n.z * (w.z - p.z);
        };
        for (const korvax::Vertex& v : mesh.vertices) EXPECT_LE(side(&v), 0);
        for (const korvax::Vertex* c : face.corners) EXPECT_EQ(side(c), 0);
        for (size_t i = 0; i < face.corners.size(); ++i) {
            ++edges[{face.corners[i], face.corners[(i + 1) % face.corners.size()]}];
        }
    }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
}

}  // namespace test
