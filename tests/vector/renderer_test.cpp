#include "vector/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/modex_fill.h"
#include "display/modex_mode.h"
#include "mesh_builder.h"
#include "support/modex_page.h"
#include "support/test_machine.h"
#include "vector/face_order.h"

namespace {

using korvax::modex_screen;
using korvax::ScreenBox;

constexpr uint8_t paint = 9;

// The columns and rows a frame set to colour 0 on a page painted all over
// before it: left, top inclusive, right, bottom exclusive, as the rectangle
// filler takes them; all zero when nothing was erased.
struct Erased {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Erased&, const Erased&) = default;
};

Erased erased_on(pc::Machine& m, uint16_t page) {
    const test::PixelSet zero = [&] {
        test::PixelSet s;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (test::page_pixel(m, page, x, y) == 0) s.insert({x, y});
            }
        }
        return s;
    }();
    if (zero.empty()) return {};
    Erased box{320, 240, 0, 0};
    for (const auto& [x, y] : zero) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    // A box, not some other shape.
    EXPECT_EQ(zero.size(), static_cast<size_t>((box.right - box.left) * (box.bottom - box.top)));
    return box;
}

// Starts the renderer as the driver does in the show's two-page mode and
// draws frames over vertices placed on the screen directly: no face is
// visible in any of them, and each still erases the old box.
struct Frames {
    test::TestMachine t;

    Frames() {
        korvax::mesh = korvax::Mesh{};
        korvax::visible_count = 0;
        korvax::previous_box = korvax::full_screen_box;
        korvax::clear_box = korvax::full_screen_box;
        korvax::reset_current_box();
        korvax::modex_set_mode(t.machine, 1, 320);
        korvax::modex_set_double_buffer(240);
    }
    // What this frame erased on the page it was drawn on; the pages are flipped after it.
    Erased draw(const std::vector<std::pair<int16_t, int16_t>>& points) {
        korvax::mesh.vertices.clear();
        for (auto [sx, sy] : points) korvax::mesh.vertices.push_back(test::screen_vertex(sx, sy));
        const uint16_t page = modex_screen.hidden_page_offset;
        korvax::modex_fill_rect(t.machine, 0, 0, 320, 240, page, paint);
        korvax::draw_faces(t.machine);
        const Erased erased = erased_on(t.machine, page);
        korvax::modex_flip_page(t.machine, 0, 0);
        return erased;
    }
};

TEST(Renderer, TheBoxesMoveOnByOneFrameAndTheEraseIsInclusive) {
    Frames frames;
    const Erased whole{0, 0, 320, 240};
    EXPECT_EQ(frames.draw({{100, 50}, {200, 150}, {150, 100}}), whole);  // the first frame erases its whole page
    EXPECT_EQ(korvax::current_box, (ScreenBox{50, 151, 100, 201}));
    EXPECT_EQ(frames.draw({{10, 10}, {20, 20}}), whole);  // the second page, also whole
    // Two frames later: columns 100-201 and rows 50-151.
    EXPECT_EQ(frames.draw({{10, 10}, {20, 20}}), (Erased{100, 50, 202, 152}));
    EXPECT_EQ(frames.draw({{10, 10}}), (Erased{10, 10, 22, 22}));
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
    EXPECT_EQ(frames.draw({{330, 10}}), (Erased{319, 10, 320, 22}));
}

TEST(Renderer, AFrameErasesThenFillsFarToNearOnTheHiddenPage) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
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
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);
    korvax::modex_fill_rect(m, 0, 0, 320, 480, 0, paint);  // both pages
    korvax::render_frame(m);

    EXPECT_EQ(korvax::current_box, (ScreenBox{85, 155, 125, 195}));
    // Both squares face the eye: shade -10 on their base colours. The near
    // one is drawn last, over the middle of the far one.
    constexpr uint8_t far_colour = 4 * 32 - 10, near_colour = 2 * 32 - 10;
    auto at = [&](int x, int y) { return test::page_pixel(m, 19200, x, y); };
    EXPECT_EQ(at(160, 120), near_colour);
    EXPECT_EQ(at(130, 90), far_colour);
    EXPECT_EQ(at(190, 150), far_colour);
    EXPECT_EQ(at(10, 10), 0);  // the first frame erased the whole hidden page
    EXPECT_EQ(at(319, 239), 0);
    for (const auto& [x, y] : test::drawn_pixels(m, 19200, 320, 240)) {
        EXPECT_TRUE(at(x, y) == far_colour || at(x, y) == near_colour) << x << "," << y;
        EXPECT_TRUE(x >= 125 && x < 195 && y >= 85 && y < 155) << x << "," << y;
    }
    EXPECT_EQ(test::page_pixel(m, 0, 160, 120), paint);  // the shown page is left alone
}

}  // namespace
