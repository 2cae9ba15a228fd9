/*
 * Checks how faces are chosen and ordered for drawing. make_screen_mesh fills the global mesh with
 * vertices already projected, select_faces copies the faces to be drawn into visible_faces and
 * sets visible_count, and sort_faces orders that list by mid_depth. The tests put each face's
 * number in base_colour, so visible_base_colours can tell which faces were kept and in what order.
 */
#include "vector/face_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh_builder.h"

namespace {

using test::screen_vertex;

// A mesh whose vertices are already projected, one triangle per three of them.
void make_screen_mesh(const std::vector<korvax::Vertex>& vertices) {
    korvax::mesh = korvax::Mesh{};
    // The vertices go in first and are not resized afterwards, because the corner lists below hold
    // pointers to them.
    korvax::mesh.vertices = vertices;
    const size_t faces = vertices.size() / 3;
    // Reserving the full number keeps the lists from being moved while faces already refer to
    // them.
    korvax::mesh.corner_lists.reserve(faces);
    for (size_t f = 0; f < faces; ++f) {
        auto& list = korvax::mesh.corner_lists.emplace_back();
        for (size_t c = 0; c < 3; ++c) list.push_back(&korvax::mesh.vertices[3 * f + c]);
        korvax::Face face;
        face.corner_count = 3;
        face.corners = list;
        face.base_colour = static_cast<int16_t>(f);  // tells the copies apart
        korvax::mesh.faces.push_back(face);
    }
    korvax::mesh.vertex_count = static_cast<int16_t>(vertices.size());
    korvax::mesh.face_count = static_cast<int16_t>(faces);
}

std::vector<int16_t> visible_base_colours() {
    std::vector<int16_t> out;
    // Stops at visible_count because entries beyond it may be left from an earlier test.
    for (int i = 0; i < korvax::visible_count; ++i) out.push_back(korvax::visible_faces[i].base_colour);
    return out;
}

TEST(FaceOrder, TheFacingTestIsTheScreenCrossProduct) {
    make_screen_mesh({screen_vertex(0, 0), screen_vertex(200, 0), screen_vertex(0, 200),    // cross 40000: front
                      screen_vertex(0, 0), screen_vertex(0, 200), screen_vertex(200, 0),    // the other way: back
                      screen_vertex(0, 0), screen_vertex(10, 10), screen_vertex(20, 20)});  // edge-on: front
    // The product 200 * 200 = 40000 does not fit in 16 signed bits, so a narrower sum would turn
    // this face into a back one. A product of exactly 0, as in the third face, counts as front.
    EXPECT_TRUE(korvax::face_is_front(korvax::mesh.faces[0]));
    EXPECT_FALSE(korvax::face_is_front(korvax::mesh.faces[1]));
    EXPECT_TRUE(korvax::face_is_front(korvax::mesh.faces[2]));
}

TEST(FaceOrder, SelectionKeepsFrontFacesWhollyInFrontOfTheEyeWithTheirBounds) {
    // Depths in front of the eye are negative. The first face passes both rules, the second winds
    // the wrong way, and the third faces front but touches depth 0.
    make_screen_mesh({screen_vertex(10, 20, -300), screen_vertex(50, 20, -200), screen_vertex(10, 90, -251),
                      screen_vertex(0, 0, -10), screen_vertex(0, 10, -10), screen_vertex(10, 0, -10),  // back
                      screen_vertex(0, 0, -5), screen_vertex(10, 0, 0),
                      screen_vertex(0, 10, -5)});  // a corner at depth 0
    korvax::Face& back = korvax::mesh.faces[1];
    back.max_depth = 1234;  // a skipped face keeps its old bounds
    korvax::select_faces();
    EXPECT_EQ(visible_base_colours(), std::vector<int16_t>{0});
    const korvax::Face& kept = korvax::visible_faces[0];
    // The middles are halfway between the bounds, not the mean of the corners: sx runs from 10 to
    // 50 and gives 30, where the three corners would average 23.
    EXPECT_EQ((std::vector<int16_t>{kept.max_depth, kept.min_depth, kept.max_sx, kept.min_sx, kept.max_sy, kept.min_sy,
                                    kept.mid_depth, kept.mid_sx, kept.mid_sy}),
              (std::vector<int16_t>{-200, -300, 50, 10, 90, 20, -250, 30, 55}));
    EXPECT_EQ(kept.corners.data(), korvax::mesh.faces[0].corners.data());  // the copy shares the corner list
    EXPECT_EQ(back.max_depth, 1234);
    EXPECT_EQ(korvax::mesh.faces[2].max_depth, 0);  // bounds are written before the keep rule drops it
}

TEST(FaceOrder, SortingIsAscendingAndStable) {
    struct Case {
        std::vector<int16_t> mid_depths;
        std::vector<int16_t> order;  // base colours, i.e. indices into the list as given
    };
    // Ascending depth puts the farthest face first, as -260 before -250. In the second case faces
    // 0, 1 and 3 tie at -250 and must keep that order.
    const Case cases[] = {
        {{-250, -260, -255}, {1, 2, 0}},
        {{-250, -250, -300, -250}, {2, 0, 1, 3}},
        {{-7}, {0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Fills the visible list by hand, without select_faces, so that sorting is tested alone.
        korvax::visible_count = static_cast<int16_t>(c.mid_depths.size());
        for (size_t i = 0; i < c.mid_depths.size(); ++i) {
            korvax::visible_faces[i] = korvax::Face{};
            korvax::visible_faces[i].mid_depth = c.mid_depths[i];
            korvax::visible_faces[i].base_colour = static_cast<int16_t>(i);
        }
        korvax::sort_faces();
        EXPECT_EQ(visible_base_colours(), c.order);
    }
}

TEST(FaceOrder, NoMoreThanTheListHoldsIsKept) {
    std::vector<korvax::Vertex> vertices;
    // Each triangle has a cross product of 20 * 20 = 400 and lies at depth -100, so all 130
    // qualify and only the list's capacity can leave any out.
    for (int f = 0; f < 130; ++f) {
        for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 0}, std::pair{0, 20}}) {
            vertices.push_back(screen_vertex(static_cast<int16_t>(x + f), static_cast<int16_t>(y), -100));
        }
    }
    make_screen_mesh(vertices);
    korvax::select_faces();
    ASSERT_EQ(korvax::visible_count, korvax::visible_capacity);
    EXPECT_EQ(korvax::visible_faces[99].base_colour, 99);  // the first hundred in file order
}

}  // namespace
