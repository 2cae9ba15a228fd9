#include <gtest/gtest.h>

#include <vector>

#include "mesh_builder.h"
#include "support/test_machine.h"
#include "vector/clip.h"
#include "vector/face_fill.h"
#include "vector/fill_recorder.h"
#include "vector/shading.h"

namespace {

using korvax::fill_recorder::FillCall;
using test::screen_vertex;

TEST(Shading, TheDotWithTheLightInSixteenthsOffsetsTheBaseColour) {
    test::prepare_tables();
    test::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 3}, {{0, 1, 2}, 3}, {{0, 1, 2}, 0}});
    const korvax::Fixed16Vector light = korvax::light_vector;
    korvax::mesh.faces[0].view_normal = light;                           // dot 65535
    korvax::mesh.faces[1].view_normal = {-light.x, -light.y, -light.z};  // dot -65538
    korvax::mesh.faces[2].normal = {0, 0, 65536};                        // the example at angle 0
    korvax::rotate_normals();
    korvax::mesh.faces[0].view_normal = light;
    korvax::mesh.faces[1].view_normal = {-light.x, -light.y, -light.z};
    korvax::shade_faces();
    EXPECT_EQ(korvax::mesh.faces[0].colour, 3 * 32 + 15);
    EXPECT_EQ(korvax::mesh.faces[1].colour, 3 * 32 - 17);
    EXPECT_EQ(korvax::mesh.faces[2].colour, -10);
}

struct Point {
    int16_t x, y;
    friend bool operator==(const Point&, const Point&) = default;
};

std::vector<Point> polygon() {
    std::vector<Point> out;
    for (int i = 0; i < korvax::clip_polygon.point_count; ++i) {
        out.push_back({korvax::clip_polygon.points[i].x, korvax::clip_polygon.points[i].y});
    }
    return out;
}

// One face over the given projected corners, its colour set.
korvax::Face& screen_face(const std::vector<korvax::Vertex>& corners, int16_t colour = 77) {
    korvax::mesh = korvax::Mesh{};
    korvax::mesh.vertices = corners;
    auto& list = korvax::mesh.corner_lists.emplace_back();
    for (auto& v : korvax::mesh.vertices) list.push_back(&v);
    korvax::Face& face = korvax::mesh.faces.emplace_back();
    face.corner_count = static_cast<int16_t>(corners.size());
    face.corners = list;
    face.colour = colour;
    return face;
}

std::vector<FillCall> filled(const korvax::Face& face) {
    test::TestMachine t;
    korvax::fill_recorder::clear_fill_log();
    korvax::fill_recorder::modex_screen.hidden_page_offset = 19200;
    korvax::fill_face(t.machine, face);
    const auto& log = korvax::fill_recorder::fill_log();
    return {log.calls.begin(), log.calls.begin() + log.count};
}

FillCall triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour = 77) {
    return {FillCall::Kind::triangle, {x0, y0, x1, y1, x2, y2}, colour, 19200};
}

TEST(FaceFill, AFaceInsideEverythingKeepsItsCornersAndIsAFan) {
    const korvax::Face& face =
        screen_face({screen_vertex(10, 10, -2), screen_vertex(100, 12), screen_vertex(90, 80), screen_vertex(5, 70)});
    EXPECT_EQ(filled(face),
              (std::vector<FillCall>{triangle(10, 10, 100, 12, 90, 80), triangle(10, 10, 90, 80, 5, 70)}));
    EXPECT_EQ(polygon(), (std::vector<Point>{{10, 10}, {100, 12}, {90, 80}, {5, 70}}));
    EXPECT_EQ(korvax::clip_polygon.points[0].depth, -2);
    EXPECT_EQ(korvax::clip_polygon.colour, 77);
}

TEST(FaceFill, ATriangleReachingPastColumnZeroBecomesAQuadrilateral) {
    const korvax::Face& face = screen_face({screen_vertex(-10, 50), screen_vertex(90, 0), screen_vertex(90, 100)});
    const std::vector<FillCall> calls = filled(face);
    // The walk starts with the last corner as P, so the crossing on the edge
    // coming in is first: slopes 0.5 and -0.5 meet column 0 at rows 55 and 45.
    EXPECT_EQ(polygon(), (std::vector<Point>{{0, 55}, {0, 45}, {90, 0}, {90, 100}}));
    EXPECT_EQ(calls, (std::vector<FillCall>{triangle(0, 55, 0, 45, 90, 0), triangle(0, 55, 90, 0, 90, 100)}));
}

TEST(FaceFill, TheScreenPassesCutEachEdge) {
    struct Case {
        std::vector<korvax::Vertex> corners;
        std::vector<Point> clipped;
    };
    const Case cases[] = {
        // across column 319 (slope -1.5: row 231.5) and row 239 (an upright
        // edge keeps its column; slope -29/19: column 313.76)
        {{screen_vertex(300, 200), screen_vertex(340, 200), screen_vertex(300, 260)},
         {{300, 239}, {300, 200}, {319, 200}, {319, 231}, {313, 239}}},
        // across row 0: the slope 4/3 rounds up in single precision, so the
        // crossing falls just short of column 65
        {{screen_vertex(50, -20), screen_vertex(80, 20), screen_vertex(50, 20)},
         {{50, 0}, {64, 0}, {80, 20}, {50, 20}}},
    };
    for (const Case& c : cases) {
        const korvax::Face& face = screen_face(c.corners);
        korvax::clip_near(face);
        korvax::clip_screen();
        EXPECT_EQ(polygon(), c.clipped);
    }
}

TEST(FaceFill, TheNearPlaneCutsAtDepthMinusTwo) {
    const korvax::Face& face =
        screen_face({screen_vertex(0, 0, -6), screen_vertex(100, 0, -6), screen_vertex(100, 100, -1)});
    korvax::clip_near(face);
    // Coming in, t = 0.2 in single precision, a little above a fifth, lands
    // just short of (80, 80); going out, t = 0.8.
    EXPECT_EQ(polygon(), (std::vector<Point>{{79, 79}, {0, 0}, {100, 0}, {100, 80}}));
    EXPECT_EQ(korvax::clip_polygon.points[0].depth, -2);
    EXPECT_EQ(korvax::clip_polygon.points[1].depth, -6);
    EXPECT_EQ(korvax::clip_polygon.points[3].depth, -2);
}

TEST(FaceFill, TheWorkPolygonNeverTakesMoreThanFiftyPoints) {
    // Zigzags across column 0 and across the near plane: every edge crosses,
    // far more points than there is room for.
    std::vector<korvax::Vertex> across_column;
    std::vector<korvax::Vertex> across_plane;
    for (int i = 0; i < 45; ++i) {
        across_column.push_back(screen_vertex(static_cast<int16_t>(i % 2 ? 5 : -5), static_cast<int16_t>(2 * i + 10)));
        across_plane.push_back(screen_vertex(static_cast<int16_t>(100 + i), static_cast<int16_t>(50 + i % 2),
                                             static_cast<int16_t>(i % 2 ? -1 : -3)));
    }
    for (const auto& corners : {across_column, across_plane}) {
        const korvax::Face& face = screen_face(corners);
        const std::vector<FillCall> calls = filled(face);
        EXPECT_LE(korvax::clip_polygon.point_count, korvax::clip_capacity);
        EXPECT_EQ(calls.size(), static_cast<size_t>(korvax::clip_polygon.point_count - 2));
    }
}

TEST(FaceFill, AFaceLeftOfTheScreenFillsNothing) {
    const korvax::Face& face = screen_face({screen_vertex(-50, 10), screen_vertex(-5, 10), screen_vertex(-20, 60)});
    EXPECT_TRUE(filled(face).empty());
    EXPECT_EQ(korvax::clip_polygon.point_count, 0);
}

}  // namespace
