#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "display/modex_mode.h"
#include "mesh_builder.h"
#include "support/fill_reference.h"
#include "support/modex_page.h"
#include "support/test_machine.h"
#include "vector/clip.h"
#include "vector/face_fill.h"
#include "vector/shading.h"

namespace {

using test::PixelSet;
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

constexpr uint16_t hidden_page = 19200;

// What filling the face draws on the hidden page of the show's mode, and in which colours.
struct Filled {
    PixelSet pixels;
    std::set<uint8_t> colours;
};

Filled filled(const korvax::Face& face) {
    test::TestMachine t;
    korvax::modex_set_mode(t.machine, 1, 320);
    korvax::modex_set_double_buffer(240);
    EXPECT_EQ(korvax::modex_screen.hidden_page_offset, hidden_page);
    korvax::fill_face(t.machine, face);
    EXPECT_EQ(test::drawn_pixels(t.machine, 0, 320, 240), PixelSet{});  // the shown page stays untouched
    Filled out{test::drawn_pixels(t.machine, hidden_page, 320, 240), {}};
    for (const auto& [x, y] : out.pixels) out.colours.insert(test::page_pixel(t.machine, hidden_page, x, y));
    return out;
}

// The fan over the given points, each triangle as the filler's rule covers it on the page.
PixelSet fan(const std::vector<test::Vertex>& points) {
    PixelSet covered;
    for (size_t j = 0; j + 2 < points.size(); ++j) {
        covered.merge(test::reference_fill({points[0], points[j + 1], points[j + 2]}, {0, 0, 320, 239}));
    }
    return covered;
}

// The fan over the work polygon as the clips left it.
PixelSet fan_of_clip_polygon() {
    std::vector<test::Vertex> points;
    for (int i = 0; i < korvax::clip_polygon.point_count; ++i) {
        points.push_back({korvax::clip_polygon.points[i].x, korvax::clip_polygon.points[i].y});
    }
    return fan(points);
}

TEST(FaceFill, AFaceInsideEverythingKeepsItsCornersAndIsAFan) {
    const korvax::Face& face =
        screen_face({screen_vertex(10, 10, -2), screen_vertex(100, 12), screen_vertex(90, 80), screen_vertex(5, 70)});
    const Filled f = filled(face);
    EXPECT_EQ(f.pixels, fan({{10, 10}, {100, 12}, {90, 80}, {5, 70}}));  // (0, 1, 2) and (0, 2, 3)
    EXPECT_EQ(f.colours, std::set<uint8_t>{77});
    EXPECT_EQ(polygon(), (std::vector<Point>{{10, 10}, {100, 12}, {90, 80}, {5, 70}}));
    EXPECT_EQ(korvax::clip_polygon.points[0].depth, -2);
    EXPECT_EQ(korvax::clip_polygon.colour, 77);
}

TEST(FaceFill, ATriangleReachingPastColumnZeroBecomesAQuadrilateral) {
    const korvax::Face& face = screen_face({screen_vertex(-10, 50), screen_vertex(90, 0), screen_vertex(90, 100)});
    const Filled f = filled(face);
    // The walk starts with the last corner as P, so the crossing on the edge
    // coming in is first: slopes 0.5 and -0.5 meet column 0 at rows 55 and 45.
    EXPECT_EQ(polygon(), (std::vector<Point>{{0, 55}, {0, 45}, {90, 0}, {90, 100}}));
    const PixelSet two_triangles = fan({{0, 55}, {0, 45}, {90, 0}, {90, 100}});
    EXPECT_EQ(f.pixels, two_triangles);
    EXPECT_TRUE(f.pixels.contains({0, 50}));   // the cut edge on column 0 is filled
    EXPECT_TRUE(f.pixels.contains({45, 23}));  // ... and so is the far side of the diagonal
    EXPECT_EQ(f.colours, std::set<uint8_t>{77});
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
        across_plane.push_back(screen_vertex(static_cast<int16_t>(100 + i), static_cast<int16_t>(50 + i % 2 * 20),
                                             static_cast<int16_t>(i % 2 ? -1 : -3)));
    }
    for (const auto& corners : {across_column, across_plane}) {
        const korvax::Face& face = screen_face(corners);
        const Filled f = filled(face);
        EXPECT_LE(korvax::clip_polygon.point_count, korvax::clip_capacity);
        EXPECT_EQ(f.pixels, fan_of_clip_polygon());
        EXPECT_FALSE(f.pixels.empty());
    }
}

TEST(FaceFill, AFaceLeftOfTheScreenFillsNothing) {
    const korvax::Face& face = screen_face({screen_vertex(-50, 10), screen_vertex(-5, 10), screen_vertex(-20, 60)});
    EXPECT_TRUE(filled(face).pixels.empty());
    EXPECT_EQ(korvax::clip_polygon.point_count, 0);
}

}  // namespace
