/*
 * Checks the korvax transforms against fixed expected numbers. project() puts a one-point mesh
 * into the global korvax::mesh, transforms it and copies the result out. The angles are globals
 * too: tests that change them set them back to 0, which the normals test relies on. Each test
 * prepares the tables before it transforms anything.
 */
#include "vector/transform.h"

#include <gtest/gtest.h>

#include "mesh_builder.h"

namespace {

using korvax::Fixed16Vector;

struct Projected {
    Fixed16Vector rotated;
    int16_t sx, sy, depth;
};

Projected project(std::array<int, 3> point) {
    test::make_mesh({point}, {});
    korvax::transform_vertices();
    const korvax::Vertex& v = korvax::mesh.vertices[0];
    return {{v.rx, v.ry, v.rz}, v.sx, v.sy, v.depth};
}

TEST(Transform, ProjectsTheExamplePoints) {
    test::prepare_tables();
    struct Case {
        int16_t angle_x;
        std::array<int, 3> point;
        Fixed16Vector rotated;
        int16_t sx, sy, depth;
    };
    // At angle 0 the view takes -x, z and y of the point, and depth is the view's z in whole units
    // less 256: {1, 2, 3} gives 2 - 256 = -254. In the last case z is -3 * 65535, which rounds
    // down to -3 units, hence -259.
    const Case cases[] = {
        {0, {1, 2, 3}, {-65536, 196608, 131072}, 161, 116, -254},
        {0, {16, 0, 0}, {-16 * 65536, 0, 0}, 176, 120, -256},
        {0, {0, 0, 16}, {0, 16 * 65536, 0}, 160, 104, -256},
        {0, {0, 16, 0}, {0, 0, 16 * 65536}, 160, 120, -240},
        {0, {0, 0, 0}, {0, 0, 0}, 160, 120, -256},
        {90, {1, 2, 3}, {-65536, 131070, -196605}, 160, 118, -259},  // sin 90 is 65535
    };
    for (const Case& c : cases) {
        korvax::angle_x = c.angle_x;
        const Projected p = project(c.point);
        EXPECT_EQ(p.rotated, c.rotated) << c.point[0] << c.point[1] << c.point[2];
        EXPECT_EQ(p.sx, c.sx);
        EXPECT_EQ(p.sy, c.sy);
        EXPECT_EQ(p.depth, c.depth);
    }
    korvax::angle_x = 0;
}

TEST(Transform, NormalsTurnWithTheObjectAndAreNegated) {
    test::prepare_tables();
    test::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    korvax::mesh.faces[0].normal = {0, 0, 65536};
    korvax::rotate_normals();
    EXPECT_EQ(korvax::mesh.faces[0].view_normal, (Fixed16Vector{0, -65536, 0}));
}

TEST(Transform, RepeatedFramesAtTheSameAnglesGiveTheSameResult) {
    test::prepare_tables();
    korvax::angle_x = 130;
    korvax::angle_y = 251;
    korvax::angle_z = 17;
    const Projected first = project({90, -120, 200});
    // Two more passes over the same mesh would drift if a pass turned its own earlier result
    // instead of the loaded point.
    korvax::transform_vertices();
    korvax::transform_vertices();
    const korvax::Vertex& again = korvax::mesh.vertices[0];
    EXPECT_EQ((Fixed16Vector{again.rx, again.ry, again.rz}), first.rotated);
    EXPECT_EQ(again.sx, first.sx);
    EXPECT_EQ(again.sy, first.sy);
    korvax::angle_x = korvax::angle_y = korvax::angle_z = 0;
}

}  // namespace
