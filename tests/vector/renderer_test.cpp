#include "vector/renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh_builder.h"
#include "support/test_machine.h"
#include "vector/face_order.h"
#include "vector/fill_recorder.h"

namespace {

using korvax::ScreenBox;
using korvax::fill_recorder::FillCall;

FillCall erase(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return {FillCall::Kind::rect, {x1, y1, x2, y2, 0, 0}, 0, 0};
}

std::vector<FillCall> recorded() {
    const auto& log = korvax::fill_recorder::fill_log();
    return {log.calls.begin(), log.calls.begin() + log.count};
}

// Starts the renderer as the driver does and draws frames over vertices
// placed on the screen directly, with no face visible.
struct Frames {
    test::TestMachine t;

    Frames() {
        korvax::mesh = korvax::Mesh{};
        korvax::visible_count = 0;
        korvax::previous_box = korvax::full_screen_box;
        korvax::clear_box = korvax::full_screen_box;
        korvax::reset_current_box();
        korvax::fill_recorder::modex_screen.hidden_page_offset = 0;
    }
    // The erase this frame made.
    FillCall draw(const std::vector<std::pair<int16_t, int16_t>>& points) {
        korvax::mesh.vertices.clear();
        for (auto [sx, sy] : points) korvax::mesh.vertices.push_back(test::screen_vertex(sx, sy));
        korvax::fill_recorder::clear_fill_log();
        korvax::draw_faces(t.machine);
        return recorded().at(0);
    }
};

TEST(Renderer, TheBoxesMoveOnByOneFrameAndTheEraseIsInclusive) {
    Frames frames;
    EXPECT_EQ(frames.draw({{100, 50}, {200, 150}, {150, 100}}), erase(0, 0, 320, 240));  // first frame: whole page
    EXPECT_EQ(korvax::current_box, (ScreenBox{50, 151, 100, 201}));
    EXPECT_EQ(frames.draw({{10, 10}, {20, 20}}), erase(0, 0, 320, 240));     // the second page, also whole
    EXPECT_EQ(frames.draw({{10, 10}, {20, 20}}), erase(100, 50, 202, 152));  // columns 100-201, rows 50-151
}

TEST(Renderer, EachEdgeIsKeptOnThePageOnItsOwnSide) {
    struct Case {
        std::vector<std::pair<int16_t, int16_t>> points;
        ScreenBox box;
    };
    const Case cases[] = {
        {{{319, 5}, {400, 6}}, {5, 7, 319, 319}},    // right stops at 319
        {{{10, -30}, {12, 300}}, {0, 239, 10, 13}},  // top at 0, bottom at 239
        // All right of the page: left cannot pass its start of 319, so the
        // box is the last column.
        {{{330, 10}, {340, 20}}, {10, 21, 319, 319}},
    };
    for (const Case& c : cases) {
        Frames frames;
        frames.draw(c.points);
        EXPECT_EQ(korvax::current_box, c.box);
    }
    Frames frames;
    frames.draw({{330, 10}, {340, 20}});
    frames.draw({{330, 10}});
    EXPECT_EQ(frames.draw({{330, 10}}), erase(319, 10, 320, 22));
}

TEST(Renderer, AFrameErasesThenFillsFarToNearOnTheHiddenPage) {
    test::TestMachine t;
    test::prepare_tables();
    // Two squares facing the eye at angle 0 (model +y is toward it), the nearer one first in the file.
    test::make_mesh({{-20, 40, -20},
                     {20, 40, -20},
                     {20, 40, 20},
                     {-20, 40, 20},
                     {-40, -40, -40},
                     {40, -40, -40},
                     {40, -40, 40},
                     {-40, -40, 40}},
                    {{{3, 2, 1, 0}, 2}, {{7, 6, 5, 4}, 4}});
    korvax::compute_face_normals();
    korvax::previous_box = korvax::clear_box = korvax::full_screen_box;
    korvax::reset_current_box();
    korvax::fill_recorder::modex_screen.hidden_page_offset = 19200;
    korvax::fill_recorder::clear_fill_log();
    korvax::render_frame(t.machine);

    const std::vector<FillCall> calls = recorded();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, FillCall::Kind::rect);
    EXPECT_EQ(calls[0].page, 19200);
    // The far square, then the near one, in their shaded colours (both face the eye: shade -10).
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(calls[i].colour, 4 * 32 - 10);
    for (int i = 3; i <= 4; ++i) EXPECT_EQ(calls[i].colour, 2 * 32 - 10);
    for (const FillCall& call : calls) EXPECT_EQ(call.page, 19200);
    EXPECT_EQ(korvax::current_box, (ScreenBox{85, 155, 125, 195}));
}

}  // namespace
