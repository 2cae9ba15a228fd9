/*
 * Draws rectangles and lines on a 320x240 mode X page and compares the pixels left in the planes
 * with sets worked out separately. Fixed shapes carry their pixels with them, random lines are
 * held against a plain Bresenham walk, and rectangles against row sets or the same area filled a
 * row at a time. The last test looks at the map-mask port writes instead. A loop that compares
 * shape after shape on one page wipes it each time, since the comparison takes in the whole page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "display/modex_fill.h"
#include "display/modex_line.h"
#include "display/modex_mode.h"
#include "support/modex_page.h"
#include "support/test_machine.h"

namespace {

using korvax::modex_fill_rect;
using korvax::modex_line;
using test::PixelSet;

// Mode 1 at 320 pixels, one page at offset 0.
struct Page320 {
    Page320() { korvax::modex_set_mode(t.machine, 1, 320); }
    PixelSet drawn() { return test::drawn_pixels(t.machine, 0, 320, 240); }
    // Wipes with the fill under test itself; pixels of colour 0 count as not drawn in the
    // comparison.
    void clear() { modex_fill_rect(t.machine, 0, 0, 320, 240, 0, 0); }

    test::TestMachine t;
};

// Both ends are included, while modex_fill_rect leaves its right edge out. With from greater than
// to, the set is empty.
PixelSet row(int y, int from, int to) {
    PixelSet s;
    for (int x = from; x <= to; ++x) s.insert({x, y});
    return s;
}

struct ShapeCase {
    const char* name;
    std::function<void(pc::Machine&)> draw;
    PixelSet pixels;
};

class ModexShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(ModexShapes, DrawExactlyTheirPixels) {
    Page320 page;
    GetParam().draw(page.t.machine);
    EXPECT_EQ(page.drawn(), GetParam().pixels);
}

// Rectangles take left, top, right, bottom, page and colour, with right and bottom outside the
// shape. Lines take both end points, which are drawn, then colour before page. Reversed lines
// expect the same pixels as their forward twins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModexShapes,
    testing::Values(
        ShapeCase{"rectOfNoWidth", [](pc::Machine& m) { modex_fill_rect(m, 10, 5, 10, 20, 0, 9); }, {}},
        ShapeCase{"rectOfNoHeight", [](pc::Machine& m) { modex_fill_rect(m, 10, 5, 20, 5, 0, 9); }, {}},
        ShapeCase{"rectAcrossTwoBytes", [](pc::Machine& m) { modex_fill_rect(m, 3, 0, 5, 1, 0, 9); }, {{3, 0}, {4, 0}}},
        ShapeCase{"rectOfOneWholeByte", [](pc::Machine& m) { modex_fill_rect(m, 4, 0, 8, 1, 0, 9); }, row(0, 4, 7)},
        ShapeCase{"rectInsideOneByte",
                  [](pc::Machine& m) { modex_fill_rect(m, 5, 2, 7, 4, 0, 9); },
                  {{5, 2}, {6, 2}, {5, 3}, {6, 3}}},
        ShapeCase{"lineRightToLeft", [](pc::Machine& m) { modex_line(m, 7, 3, 2, 3, 9, 0); }, row(3, 2, 7)},
        ShapeCase{"lineAcrossWholeBytes", [](pc::Machine& m) { modex_line(m, 1, 8, 17, 8, 9, 0); }, row(8, 1, 17)},
        ShapeCase{"lineOfOnePixel", [](pc::Machine& m) { modex_line(m, 6, 6, 6, 6, 9, 0); }, {{6, 6}}},
        ShapeCase{"lineUpwardsVertical",
                  [](pc::Machine& m) { modex_line(m, 6, 4, 6, 1, 9, 0); },
                  {{6, 1}, {6, 2}, {6, 3}, {6, 4}}},
        ShapeCase{"lineXMajor",
                  [](pc::Machine& m) { modex_line(m, 0, 0, 4, 2, 9, 0); },
                  {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        ShapeCase{"lineXMajorReversed",
                  [](pc::Machine& m) { modex_line(m, 4, 2, 0, 0, 9, 0); },
                  {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        ShapeCase{"lineYMajor",
                  [](pc::Machine& m) { modex_line(m, 0, 0, 2, 5, 9, 0); },
                  {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        ShapeCase{"lineYMajorReversed",
                  [](pc::Machine& m) { modex_line(m, 2, 5, 0, 0, 9, 0); },
                  {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// The Bresenham line plotted pixel by pixel, left to right.
PixelSet reference_line(int x1, int y1, int x2, int y2) {
    // A tie steps at once, so a walk from the other end would take other pixels: 4,2 to 0,0 would
    // pass 3,1 instead of 3,2. Starting at the left end settles it.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 > y1 ? 1 : -1;
    const bool x_major = dy <= dx;
    const int major = x_major ? dx : dy, minor = x_major ? dy : dx;
    PixelSet s;
    // The minor coordinate moves when d is not negative. For 0,0 to 4,2 d starts at 2 * 2 - 4 = 0,
    // so y steps at once to 1,1; d goes 0, -4, 0, -4, 0 and the rest is 2,1, 3,2 and 4,2.
    int x = x1, y = y1, d = 2 * minor - major;
    for (int i = 0; i <= major; ++i) {
        s.insert({x, y});
        if (d >= 0) {
            x_major ? y += sy : ++x;
            d += 2 * (minor - major);
        } else {
            d += 2 * minor;
        }
        x_major ? ++x : y += sy;
    }
    return s;
}

TEST(ModexLine, EveryDirectionGivesTheBresenhamPixelsWhicheverEndComesFirst) {
    Page320 page;
    std::mt19937 random(4);
    std::uniform_int_distribution<int> x(0, 319), y(0, 239);
    for (int i = 0; i < 150; ++i) {
        // Every third line has half a pixel of y for each x, so an even x distance starts d at
        // exactly 0 and exercises the tie.
        const int x1 = x(random), y1 = y(random), x2 = x(random), y2 = i % 3 == 0 ? y1 + (x2 - x1) / 2 : y(random);
        // The half-slope end can leave the page, so somewhat fewer than 150 lines may be drawn.
        if (y2 < 0 || y2 > 239) continue;
        modex_line(page.t.machine, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                   static_cast<int16_t>(y2), 5, 0);
        ASSERT_EQ(page.drawn(), reference_line(x1, y1, x2, y2)) << x1 << "," << y1 << " to " << x2 << "," << y2;
        page.clear();
    }
}

// The ranges pair every left edge modulo 4 with every right edge, with and without whole bytes
// between, and include x1 == x2, which must draw nothing.
TEST(ModexRect, CoversItsColumnsAndRowsForEveryAlignment) {
    Page320 page;
    for (int x1 = 0; x1 < 9; ++x1) {
        for (int x2 = x1; x2 < 18; ++x2) {
            modex_fill_rect(page.t.machine, static_cast<int16_t>(x1), 2, static_cast<int16_t>(x2), 4, 0, 3);
            PixelSet want;
            for (int y = 2; y < 4; ++y) want.merge(row(y, x1, x2 - 1));
            ASSERT_EQ(page.drawn(), want) << x1 << " to " << x2;
            page.clear();
        }
    }
}

// A rectangle leaves the planes as its rows drawn one by one do: across
// whole lines, where its rows' runs meet, past the end of the 64 KiB, and
// taller than the rows it hands on at a time.
TEST(ModexRect, IsItsRowsOneByOne) {
    struct Rect {
        int16_t x1, y1, x2, y2;
        uint16_t page;
    };
    // At 80 bytes a row, row 819 starts at byte 65520 and runs over the 64 KiB end, so the
    // rectangle from 810 to 830 wraps in the middle of a row. The one of 1700 rows goes round the
    // planes more than twice.
    for (const Rect& r : {Rect{0, 0, 320, 240, 0}, Rect{4, 3, 320, 9, 0}, Rect{0, 3, 316, 9, 0}, Rect{1, 5, 318, 20, 0},
                          Rect{0, 810, 320, 830, 0}, Rect{6, 800, 9, 840, 0x40}, Rect{2, 0, 319, 1700, 0},
                          Rect{0, 0, 320, 900, 0x20}}) {
        SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " to " << r.x2 << "," << r.y2 << " on " << r.page);
        // Each page has its own machine and planes, but the screen state is one global; it fits
        // both because both set the same mode.
        Page320 whole;
        Page320 by_rows;
        modex_fill_rect(whole.t.machine, r.x1, r.y1, r.x2, r.y2, r.page, 7);
        for (int y = r.y1; y < r.y2; ++y) {
            modex_fill_rect(by_rows.t.machine, r.x1, static_cast<int16_t>(y), r.x2, static_cast<int16_t>(y + 1), r.page,
                            7);
        }
        EXPECT_TRUE(whole.t.machine.vga().memory().cells() == by_rows.t.machine.vga().memory().cells());
    }
}

// The map-mask values a drawing call writes.
std::vector<uint16_t> mask_writes(pc::Machine& m, const std::function<void()>& draw) {
    m.set_io_trace(true);
    m.clear_io_trace();
    draw();
    m.set_io_trace(false);
    std::vector<uint16_t> writes;
    for (const pc::IoAccess& a : m.io_trace()) {
        // An 8-bit write to 0x3C4 only selects a register, so it is listed as 0x0200 | index to
        // stand apart from the bare masks sent to 0x3C5. A 16-bit write carries both: 0x0E02 is
        // mask 0x0E for register 2.
        if (a.port == 0x3C4 && a.width_bits == 8) writes.push_back(static_cast<uint16_t>(0x0200 | a.value));  // index
        if (a.port == 0x3C5) writes.push_back(a.value);
        if (a.port == 0x3C4 && a.width_bits == 16) writes.push_back(a.value);
    }
    return writes;
}

// Bit n of a mask opens plane n, which holds the pixels with x % 4 == n. Thus x 3 needs 0x08 and x
// 4, in the next byte, 0x01.
TEST(ModexMapMask, IsWrittenOnlyWhereTheMaskChanges) {
    Page320 page;
    pc::Machine& m = page.t.machine;
    // The rectangle selects the register once and then writes the data port.
    EXPECT_EQ(mask_writes(m, [&] { modex_fill_rect(m, 3, 0, 5, 1, 0, 9); }),
              (std::vector<uint16_t>{0x0202, 0x08, 0x01}));
    EXPECT_EQ(mask_writes(m, [&] { modex_fill_rect(m, 4, 0, 8, 1, 0, 9); }), (std::vector<uint16_t>{0x0202, 0x0F}));
    // A whole page on byte bounds needs all four planes and nothing else.
    EXPECT_EQ(mask_writes(m, [&] { modex_fill_rect(m, 0, 0, 320, 240, 0, 9); }), (std::vector<uint16_t>{0x0202, 0x0F}));
    // Rows go by mask: every row's left edge, then the bytes between, then every right edge.
    EXPECT_EQ(mask_writes(m, [&] { modex_fill_rect(m, 1, 0, 10, 3, 0, 9); }),
              (std::vector<uint16_t>{0x0202, 0x0E, 0x0F, 0x03}));
    // The line's pixels that share a byte of a row go in one store: planes 1-3 of row 0, then 0-2 of row 1.
    EXPECT_EQ(mask_writes(m, [&] { modex_line(m, 1, 0, 6, 1, 9, 0); }), (std::vector<uint16_t>{0x0E02, 0x0702}));
    EXPECT_EQ(mask_writes(m, [&] { modex_line(m, 0, 0, 319, 0, 9, 0); }), (std::vector<uint16_t>{0x0F02}));
}

}  // namespace
