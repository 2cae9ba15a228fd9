/*
 * Draws a full test page with the fill, line, triangle and text routines into the hidden one of
 * two Mode X pages, flips it into view, and compares a PNG taken by the headless capture with the
 * page's bytes looked up in the DAC. Both pages go through the same draw, flip and capture steps.
 * The routines share the global modex_screen, so the mode and the double buffer must be set before
 * its page offsets are used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/modex_fill.h"
#include "display/modex_line.h"
#include "display/modex_mode.h"
#include "display/modex_text.h"
#include "host/capture/frame_capture.h"
#include "pc/host_face.h"
#include "pc/vga/vga.h"
#include "support/modex_page.h"
#include "support/png_read.h"
#include "support/test_machine.h"

namespace {

using korvax::modex_screen;

constexpr int64_t ms = pc::ps_per_ms;

// A test page: a white frame and diagonals, the sixteen standard colours as
// bars, a shaded octagon as a fan of triangles, a caption and the page's offset.
void draw_test_page(pc::Machine& m, uint16_t page, const char* name, uint8_t fan_colour) {
    korvax::modex_fill_rect(m, 0, 0, 320, 240, page, 0);
    korvax::modex_line(m, 0, 0, 319, 0, 15, page);
    korvax::modex_line(m, 0, 239, 319, 239, 15, page);
    korvax::modex_line(m, 0, 0, 0, 239, 15, page);
    korvax::modex_line(m, 319, 0, 319, 239, 15, page);
    korvax::modex_line(m, 1, 1, 318, 238, 7, page);
    korvax::modex_line(m, 318, 1, 1, 238, 7, page);
    for (int i = 0; i < 16; ++i) {
        // Neighbouring bars meet without a gap: bar 12 covers x = 240 to 259, which is why (250,
        // 40) is later expected in colour 12.
        korvax::modex_fill_rect(m, static_cast<int16_t>(i * 20), 22, static_cast<int16_t>(i * 20 + 20), 52, page,
                                static_cast<uint8_t>(i));
    }
    std::vector<int16_t> xs, ys;
    for (int k = 0; k < 8; ++k) {
        // The half step turns the octagon so that it has a flat top and upright sides: k = 0 gives
        // the corner (225, 172).
        const double a = (k + 0.5) * 3.14159265358979 / 4;
        xs.push_back(static_cast<int16_t>(std::lround(160 + 70 * std::cos(a))));
        ys.push_back(static_cast<int16_t>(std::lround(145 + 70 * std::sin(a))));
    }
    // Six triangles share corner 0 and take fan_colour + 1 to + 6, so a start of 32 uses colours
    // 33 to 38.
    for (int k = 1; k + 1 < 8; ++k) {
        korvax::modex_fill_triangle(m, xs[0], ys[0], xs[static_cast<size_t>(k)], ys[static_cast<size_t>(k)],
                                    xs[static_cast<size_t>(k + 1)], ys[static_cast<size_t>(k + 1)],
                                    static_cast<uint8_t>(fan_colour + k), page);
    }
    korvax::modex_select_font(1);
    korvax::modex_printf(m, 8, 4, page, 15, "Mode X test page %s", name);
    korvax::modex_select_font(0);
    korvax::modex_printf(m, 8, 226, page, 14, "page at offset %u, 320 x 240", static_cast<unsigned>(page));
}

// A screenshot of what is on screen a few milliseconds from now, as the headless host takes it.
test::Picture screenshot(test::TestMachine& t, const std::filesystem::path& file) {
    host::FrameCapture capture({{}, {{t.machine.now_ps() + 5 * ms, file}}, {}}, stderr);
    pc::Pc face(t.machine);
    capture.schedule(face);
    // The wait must run past the capture's due time, 5 ms from now, or there would be no file to
    // read yet.
    t.machine.wait_until(t.machine.now_ps() + 6 * ms);
    return test::read_png(file);
}

// The picture the page's bytes make through the DAC.
std::vector<uint8_t> page_through_dac(pc::Machine& m, uint16_t page) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto c = m.vga().dac().rgb888(test::page_pixel(m, page, x, y));
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    }
    return rgb;
}

TEST(ModexScreenshot, ShowsEachFlippedPageAsItWasDrawn) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.host.keep_frames = true;
    korvax::modex_text_init(m);
    korvax::modex_set_mode(m, 1, 320);
    // Four pixels share an address, so a line takes 80 bytes and 240 lines put the second page at
    // offset 19200.
    korvax::modex_set_double_buffer(240);

    draw_test_page(m, modex_screen.hidden_page_offset, "B", 32);
    korvax::modex_flip_page(m, 0, 0);
    ASSERT_EQ(modex_screen.visible_page_offset, 19200);
    const test::Picture b = screenshot(t, t.dir.path() / "page-b.png");
    ASSERT_EQ(b.width, 320);
    ASSERT_EQ(b.height, 240);
    EXPECT_EQ(b.rgb, page_through_dac(m, 19200));

    // The offset has to be read again after the flip, which has made the page at 0 the hidden one.
    draw_test_page(m, modex_screen.hidden_page_offset, "A", 104);
    korvax::modex_flip_page(m, 0, 0);
    ASSERT_EQ(modex_screen.visible_page_offset, 0);
    const test::Picture a = screenshot(t, t.dir.path() / "page-a.png");
    ASSERT_EQ(a.width, 320);
    ASSERT_EQ(a.height, 240);
    EXPECT_EQ(a.rgb, page_through_dac(m, 0));
    // The pages differ in caption, offset text and fan colours, so equal pictures would mean that
    // the second flip did not reach the screen.
    EXPECT_NE(a.rgb, b.rgb);

    // What was drawn, where it was drawn: the frame, a bar, the octagon's middle.
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
        return std::array<uint8_t, 3>{a.rgb[i], a.rgb[i + 1], a.rgb[i + 2]};
    };
    EXPECT_EQ(at(0, 120), m.vga().dac().rgb888(15));
    EXPECT_EQ(at(319, 239), m.vga().dac().rgb888(15));
    EXPECT_EQ(at(250, 40), m.vga().dac().rgb888(12));
    // The centre lies on the edge from corner 0 to corner 4, shared by two triangles of different
    // colours, so the check only asks that it is not background.
    EXPECT_NE(at(160, 145), m.vga().dac().rgb888(0));
}

}  // namespace
