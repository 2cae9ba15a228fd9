/*
 * Tests the repository's own object, first at rest as a solid and then turned through a grid of
 * angles. Each test loads it through LoadedObject into the global korvax::mesh and reads it from
 * there. The turning test sets the global angles, lets transform_vertices refresh the turned
 * coordinates, and compares face_is_front with a facing worked out in floating point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mesh_builder.h"
#include "solid_check.h"
#include "support/object_load.h"
#include "vector/face_order.h"

// The intro's own object, as the repository keeps it.
namespace {

// A file that cannot be opened gives an empty string, and an empty object loads with status 0, so
// the lower limits on the face counts are what notice it.
std::string object_text() {
    std::ifstream in(KORVAX_OBJECT_FILE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LoadedObject : test::ObjectLoad {
    LoadedObject() : ObjectLoad(object_text()) { EXPECT_EQ(status, 0); }
};

struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Turned coordinates are 16.16 fixed point: 98304 becomes 1.5.
Vec rotated(const korvax::Vertex* v) { return {v->rx / 65536.0, v->ry / 65536.0, v->rz / 65536.0}; }

TEST(KorvaxObject, IsAClosedConvexSolidWithFlatOutwardFaces) {
    LoadedObject object;
    const korvax::Mesh& mesh = korvax::mesh;
    EXPECT_GE(mesh.face_count, 30);
    EXPECT_LE(mesh.face_count, 100);
    for (const korvax::Face& face : mesh.faces) {
        EXPECT_GE(face.base_colour, 1);
        EXPECT_LE(face.base_colour, 7);
    }
    test::expect_closed_convex_outward(mesh);
}

TEST(KorvaxObject, TheFacingTestShowsExactlyTheFacesTurnedToTheEye) {
    LoadedObject object;
    test::prepare_tables();
    int decided = 0;
    for (int16_t ax = 0; ax < 360; ax += 10) {
        for (int16_t ay = 0; ay < 360; ay += 9) {
            korvax::angle_x = ax;
            korvax::angle_y = ay;
            korvax::transform_vertices();
            for (const korvax::Face& face : korvax::mesh.faces) {
                // The outward normal in the view frame, against the way to the eye.
                const Vec p = rotated(face.corners[0]);
                const Vec outward = cross(sub(rotated(face.corners[1]), p), sub(rotated(face.corners[2]), p));
                const Vec to_eye = sub({0, 0, korvax::viewer_distance}, p);
                // Dividing by both lengths makes this a cosine, so the 0.05 limit means within
                // about 2.9 degrees of edge-on, whatever the face's size.
                const double facing = dot(outward, to_eye) / std::sqrt(dot(outward, outward) * dot(to_eye, to_eye));
                if (std::abs(facing) < 0.05) continue;  // nearly edge-on: the screen's rounding decides
                EXPECT_EQ(korvax::face_is_front(face), facing > 0) << ax << " " << ay;
                ++decided;
            }
        }
    }
    // 36 values of ax times 40 of ay make 1440 poses. More than 50 faces a pose on average must
    // get past the edge-on skip, or the comparison proves too little.
    EXPECT_GT(decided, 36 * 40 * 50);
    // The angles are global and would otherwise carry over into the next test.
    korvax::angle_x = korvax::angle_y = 0;
}

}  // namespace
