#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "display/modex_fill.h"
#include "display/modex_mode.h"
#include "support/fill_reference.h"
#include "support/modex_page.h"
#include "support/test_machine.h"

namespace {

using korvax::modex_screen;
using test::PixelSet;
using test::Vertex;

using Triangle = std::array<Vertex, 3>;

// Mode 1 at 320 pixels, one page at offset 0, reading back `rows` rows of it.
struct Page {
    explicit Page(int rows_read = 240, int16_t mode = 1, int16_t width = 320) : rows(rows_read) {
        korvax::modex_set_mode(t.machine, mode, width);
        columns = modex_screen.bytes_per_line * 4;
    }
    // Vertices are narrowed to 16 bits, so coordinates must stay within -32768 to 32767. The
    // colour must not be 0, which clear() writes and drawn() counts as empty.
    void fill(const Triangle& v, uint8_t colour = 5) {
        korvax::modex_fill_triangle(t.machine, static_cast<int16_t>(v[0].x), static_cast<int16_t>(v[0].y),
                                    static_cast<int16_t>(v[1].x), static_cast<int16_t>(v[1].y),
                                    static_cast<int16_t>(v[2].x), static_cast<int16_t>(v[2].y), colour, 0);
    }
    PixelSet drawn() { return test::drawn_pixels(t.machine, 0, columns, rows); }
    // Erases just the rows that drawn() reads back; pixels a triangle left further down stay in
    // memory without affecting a comparison.
    void clear() {
        korvax::modex_fill_rect(t.machine, 0, 0, static_cast<int16_t>(columns), static_cast<int16_t>(rows), 0, 0);
    }
    // The horizontal limits are kept in bytes of four pixels and the vertical ones in rows, so
    // only the former are scaled. The right limit is exclusive and the bottom one inclusive.
    test::ClipRect clip() const {
        return {modex_screen.clip_left * 4, modex_screen.clip_top, modex_screen.clip_right * 4,
                modex_screen.clip_bottom};
    }
    PixelSet reference(const Triangle& v) const {
        PixelSet all = test::reference_fill({v.begin(), v.end()}, clip());
        // The clip rectangle may reach far below the rows read back, down to 819 in mode 1, so the
        // reference is trimmed to what drawn() can see.
        std::erase_if(all, [&](const auto& p) { return p.second >= rows; });
        return all;
    }

    test::TestMachine t;
    int rows;
    int columns = 0;
};

PixelSet rows_between(int first, int last, int (*from)(int), int (*to)(int)) {
    PixelSet s;
    for (int y = first; y <= last; ++y) {
        for (int x = from(y); x <= to(y); ++x) s.insert({x, y});
    }
    return s;
}

TEST(ModexTriangle, FillsTheRowsBelowTheTopVertexDownToTheBottomOne) {
    Page page;
    page.fill({{{10, 0}, {20, 10}, {0, 10}}});
    // The top vertex's row stays empty; row 1 holds x = 9 to 11 and row 10 holds x = 0 to 20.
    EXPECT_EQ(page.drawn(), rows_between(
                                1, 10, [](int y) { return 10 - y; }, [](int y) { return 10 + y; }));
    page.clear();

    // A flat top: the bottom apex's row is empty, the one above it holds x = 5 and 6.
    page.fill({{{0, 0}, {10, 0}, {5, 10}}});
    const PixelSet flat_top = page.drawn();
    EXPECT_EQ(flat_top, page.reference({{{0, 0}, {10, 0}, {5, 10}}}));
    EXPECT_FALSE(flat_top.contains({5, 10}));
    // At y = 9 the edges stand at x = 4.5 and 5.5, which come out as pixels 5 and 6.
    EXPECT_TRUE(flat_top.contains({5, 9}) && flat_top.contains({6, 9}));
    EXPECT_EQ(std::count_if(flat_top.begin(), flat_top.end(), [](const auto& p) { return p.second == 9; }), 2);
    EXPECT_EQ(std::count_if(flat_top.begin(), flat_top.end(), [](const auto& p) { return p.second == 0; }), 0);
}

TEST(ModexTriangle, DegenerateTrianglesDrawNothing) {
    Page page;
    // In turn: a level line, a diagonal in order, a diagonal whose first vertex lies between the
    // others, and a triangle with two equal vertices.
    for (const Triangle& v : {Triangle{{{3, 7}, {40, 7}, {90, 7}}}, Triangle{{{0, 0}, {10, 10}, {30, 30}}},
                              Triangle{{{50, 40}, {20, 10}, {80, 70}}}, Triangle{{{5, 5}, {5, 5}, {60, 90}}}}) {
        page.fill(v);
        EXPECT_TRUE(page.drawn().empty()) << v[0].x << "," << v[0].y;
    }
}

TEST(ModexTriangle, EveryOrderOfTheVerticesFillsTheSamePixels) {
    Page page;
    const std::vector<Triangle> triangles{
        {{{10, 0}, {20, 10}, {0, 10}}},       // flat bottom
        {{{0, 0}, {10, 0}, {5, 10}}},         // flat top
        {{{100, 20}, {37, 61}, {180, 200}}},  // bends on the left
        {{{100, 20}, {250, 90}, {90, 230}}},  // bends on the right
        {{{3, 3}, {4, 100}, {5, 7}}},         // a sliver
        {{{300, 5}, {0, 6}, {160, 7}}},       // long and flat
    };
    for (const Triangle& v : triangles) {
        const PixelSet want = page.reference(v);
        Triangle order = v;
        // next_permutation visits all six orders only if it starts from the sorted one and uses
        // the same comparison.
        std::sort(order.begin(), order.end(), [](Vertex a, Vertex b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        do {
            page.fill(order);
            ASSERT_EQ(page.drawn(), want) << order[0].x << "," << order[0].y << " " << order[1].x << "," << order[1].y
                                          << " " << order[2].x << "," << order[2].y;
            // Without this, pixels from an earlier order would hide any that a later one leaves
            // out.
            page.clear();
        } while (std::next_permutation(order.begin(), order.end(),
                                       [](Vertex a, Vertex b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }));
    }
}

TEST(ModexTriangle, RandomTrianglesFollowTheFillRuleAndTheClipRectangle) {
    Page page(300);
    // A fixed seed repeats the same triangles on each run with a given standard library. The
    // ranges reach past the left, right and top of the screen and past the 300 rows read back.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> x(-60, 380), y(-60, 320);
    for (int i = 0; i < 60; ++i) {
        const Triangle v{{{x(random), y(random)}, {x(random), y(random)}, {x(random), y(random)}}};
        // Twice the signed area; 0 means the vertices lie on one line, a case with its own test.
        const int64_t side =
            int64_t{v[1].x - v[0].x} * (v[2].y - v[0].y) - int64_t{v[2].x - v[0].x} * (v[1].y - v[0].y);
        if (side == 0) continue;
        page.fill(v);
        ASSERT_EQ(page.drawn(), page.reference(v)) << i;
        page.clear();
    }
}

TEST(ModexTriangle, IsCutAtEveryEdgeOfTheClipRectangle) {
    Page page;
    modex_screen.clip_left = 10;   // pixel 40
    modex_screen.clip_right = 60;  // pixel 240, exclusive
    modex_screen.clip_top = 20;
    modex_screen.clip_bottom = 200;
    const Triangle v{{{-30, -10}, {300, 120}, {100, 260}}};
    page.fill(v);
    const PixelSet drawn = page.drawn();
    EXPECT_EQ(drawn, page.reference(v));
    ASSERT_FALSE(drawn.empty());
    // Pixels compare by x first, so the plain minimum and maximum give the columns; the rows need
    // a comparison of their own.
    EXPECT_EQ(std::min_element(drawn.begin(), drawn.end())->first, 40);
    EXPECT_EQ(std::max_element(drawn.begin(), drawn.end())->first, 239);
    EXPECT_EQ(std::min_element(drawn.begin(), drawn.end(), [](auto a, auto b) { return a.second < b.second; })->second,
              20);
    EXPECT_EQ(std::max_element(drawn.begin(), drawn.end(), [](auto a, auto b) { return a.second < b.second; })->second,
              200);
}

// Upright edges on the clip rectangle's first and last columns are drawn
// whole; one column further out, they are cut to it.
TEST(ModexTriangle, EdgesOnTheClipColumnsAreDrawnAndOneFurtherAreCut) {
    for (const Triangle& v : {Triangle{{{40, 10}, {40, 100}, {239, 100}}}, Triangle{{{239, 10}, {239, 100}, {40, 100}}},
                              Triangle{{{39, 10}, {39, 100}, {239, 100}}}, Triangle{{{240, 10}, {240, 100}, {40, 100}}}}) {
        Page page;
        modex_screen.clip_left = 10;   // pixel 40
        modex_screen.clip_right = 60;  // pixel 240, exclusive
        page.fill(v);
        const PixelSet drawn = page.drawn();
        EXPECT_EQ(drawn, page.reference(v)) << v[0].x;
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(std::min_element(drawn.begin(), drawn.end())->first, 40);
        EXPECT_EQ(std::max_element(drawn.begin(), drawn.end())->first, 239);
    }
}

TEST(ModexTriangle, ACutAtThePixelClipRightTimesFourWrapsNothingIntoTheNextRow) {
    Page page;
    page.fill({{{280, 10}, {420, 60}, {250, 110}}});
    const PixelSet drawn = page.drawn();
    EXPECT_EQ(drawn, page.reference({{{280, 10}, {420, 60}, {250, 110}}}));
    int rows_at_the_edge = 0;
    for (const auto& [x, y] : drawn) {
        // No vertex lies left of x = 250, so a smaller x could only come from a span that ran on
        // into the next line.
        EXPECT_GE(x, 250);
        rows_at_the_edge += x == 319;
    }
    // The edges pass x = 319 near rows 24 and 89, so some 65 rows should reach the last column;
    // the bound makes sure the cut was really exercised.
    EXPECT_GT(rows_at_the_edge, 40);
}

TEST(ModexTriangle, OneOutsideTheClipRowsTouchesNoPlane) {
    Page page;
    page.fill({{{10, 820}, {200, 900}, {50, 1000}}});  // below clip_bottom 819
    page.fill({{{10, -90}, {200, -1}, {50, -40}}});    // above clip_top 0
    EXPECT_EQ(test::nonzero_plane_bytes(page.t.machine), 0);
}

// A fan of triangles from one corner of a convex polygon covers exactly what
// the polygon does: the edges they share leave no column out.
TEST(ModexTriangle, AFanLeavesNoGapBetweenItsTriangles) {
    Page page;
    const std::vector<Vertex> polygon{{160, 12}, {251, 40}, {297, 118}, {260, 201}, {171, 233},
                                      {77, 214}, {31, 150}, {44, 70},   {98, 23}};
    // Nine vertices give seven triangles in colours 2 to 8. The page is not cleared in between,
    // because their union is what gets compared.
    for (size_t i = 1; i + 1 < polygon.size(); ++i) {
        page.fill({{polygon[0], polygon[i], polygon[i + 1]}}, static_cast<uint8_t>(1 + i));
    }
    EXPECT_EQ(page.drawn(), test::reference_fill(polygon, page.clip()));
}

TEST(ModexTriangle, ATriangleTallerThanItsSpanRoomIsCutToIt) {
    // 256 pixels wide: 64 bytes a line and 1023 lines in the window, the most any mode gives.
    Page page(1024, 12, 256);
    ASSERT_EQ(modex_screen.clip_bottom, 1023);
    // Its spans from the clip rectangle's top fill the room of 1024 rows; row 1024 would wrap onto row 0.
    modex_screen.clip_bottom = 3000;
    // The second's left edge cuts every row's first byte alike, 1024 times.
    for (const Triangle& v : {Triangle{{{0, -1}, {0, 3000}, {255, 3000}}}, Triangle{{{1, -1}, {255, -1}, {1, 3000}}}}) {
        page.clear();
        page.fill(v);
        PixelSet want = test::reference_fill({v.begin(), v.end()}, page.clip());
        std::erase_if(want, [](const auto& p) { return p.second > 1023; });
        EXPECT_EQ(page.drawn(), want) << v[0].x;
    }
}

// Edges as long as 16-bit coordinates make them, whose x is still exact on
// every row: the left edge of the second lands on a whole x every 15 rows,
// 32768 rows down it, where the least error in stepping would show.
TEST(ModexTriangle, OneFarTallerThanThePageIsDrawnWhereItCrossesThePage) {
    for (const Triangle& v : {Triangle{{{-20000, -30000}, {30000, 2000}, {160, 30000}}},
                              Triangle{{{-4300, -32768}, {319, -32768}, {4438, 32767}}},
                              Triangle{{{-32768, -32768}, {32767, 100}, {-32768, 32767}}}}) {
        Page page(819);
        modex_screen.clip_bottom = 818;  // the last row whole inside the 64 KiB
        page.fill(v);
        EXPECT_EQ(page.drawn(), page.reference(v)) << v[0].x << "," << v[0].y;
    }
}

}  // namespace
