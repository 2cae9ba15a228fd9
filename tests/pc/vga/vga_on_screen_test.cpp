/*
 * Runs a simulated PC to a chosen instant and compares the picture asked for there with a
 * reference. A case pairs a scene, built before a retrace, with a change made right after it. The
 * change is in place by the time asked for, yet the picture must still be the one of the retrace.
 * The EveryFrame cases then check that a host taking frames sees such a change at the following
 * retrace, and two closing tests cover a request made inside another and one due before the first
 * retrace.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc/services.h"
#include "pc/vga/vga.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

constexpr int64_t ms = pc::ps_per_ms;
// Mode 13h set at time 0 has its first retrace at 13.09 ms and the next at 27.36 ms.
constexpr int64_t asked_ps = 20 * ms;

using Step = std::function<void(pc::Machine&)>;

// The body is empty because the port reads themselves move machine time on. Inside a retrace it
// returns at once, so a caller that wants the next one must first leave the current one.
void wait_for_retrace(pc::Machine& m) {
    while ((m.inp(0x3DA) & 0x08) == 0) {
    }
}

// Mode 13h made unchained, with a different colour on every line of the first page.
void unchained_pages(pc::Machine& m) {
    pc::bios_set_video_mode(m, 0x13);
    test::unchain(m);
    for (int e = 0; e < 256; ++e) test::set_dac(m, static_cast<uint8_t>(e), static_cast<uint8_t>(e & 63), 0, 0);
    for (uint16_t o = 0; o < 16000; ++o) m.memory().write8(pc::FarPtr(0xA000, o), static_cast<uint8_t>(o / 80));
}

void chained_picture(pc::Machine& m) {
    pc::bios_set_video_mode(m, 0x13);
    for (uint16_t o = 0; o < 64000; ++o) m.memory().write8(pc::FarPtr(0xA000, o), static_cast<uint8_t>(o / 320));
}

void text_screen(pc::Machine& m) {
    pc::bios_set_video_mode(m, 0x03);
    for (uint16_t o = 0; o < 80 * 25 * 2; o += 2) m.memory().write8(pc::FarPtr(0xB800, o), 'A' + o % 26);
}

// Mode X's first page shown, panned by `pan` pixels, split at line `split`, with the start at `start`.
Step unchained_with(uint8_t pan, int split, uint16_t start) {
    return [=](pc::Machine& m) {
        unchained_pages(m);
        // In 256-colour modes the panning register counts half pixels, hence the doubling. Index
        // 33h is register 13h with bit 5 set, which keeps the display on.
        test::attribute(m, 0x33, static_cast<uint8_t>(pan * 2));
        test::crtc(m, 0x0C, static_cast<uint8_t>(start >> 8));
        test::crtc(m, 0x0D, static_cast<uint8_t>(start));
        // A negative split leaves the line compare of the mode set alone. Otherwise it is a scan
        // line from 0 to 511; mode 13h scans its rows twice, so 100 falls near picture row 50.
        if (split >= 0) {
            test::crtc(m, 0x18, static_cast<uint8_t>(split));
            // Bit 8 of the split lives in bit 4 of the overflow register, so the other bits are
            // read back and kept. For 100 the bit is 0, for 300 it would be 1.
            test::crtc(
                m, 0x07,
                static_cast<uint8_t>((m.vga().crtc().reg(pc::VgaCrtc::overflow) & ~0x10) | (split & 0x100 ? 0x10 : 0)));
            test::crtc(m, 0x09, static_cast<uint8_t>(m.vga().crtc().reg(pc::VgaCrtc::maximum_scan_line) & ~0x40));
        }
    };
}

// The picture on screen at asked_ps when the program does `after` just after
// the retrace before it: asked for ahead, or (the reference) the last frame
// of a host that takes every frame.
pc::Frame on_screen(const Step& scene, const Step& after, bool every_frame) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.host.keep_frames = every_frame;
    pc::Frame seen;
    if (every_frame) {
        m.at(asked_ps, [&] { seen = t.host.last_frame; });
    } else {
        m.picture_at(asked_ps, [&](const pc::Frame& f) { seen = f; });
    }
    // The order matters: the request is placed before the scene runs, the change follows the
    // retrace at 13.09 ms, and the wait ends at 21 ms, short of the retrace at 27.36 ms.
    scene(m);
    wait_for_retrace(m);
    after(m);
    // The callbacks write to locals by reference, so the clock must pass asked_ps before this
    // returns; otherwise the frame would be empty.
    m.wait_until(asked_ps + ms);
    return seen;
}

struct AfterRetrace {
    const char* name;
    Step scene;
    Step after;
};

void PrintTo(const AfterRetrace& c, std::ostream* os) { *os << c.name; }

class PictureOnScreen : public testing::TestWithParam<AfterRetrace> {};

TEST_P(PictureOnScreen, IsTheRetracesFrameWhateverTheProgramDoesAfterIt) {
    const AfterRetrace& c = GetParam();
    const pc::Frame asked = on_screen(c.scene, c.after, false);
    const pc::Frame reference = on_screen(c.scene, c.after, true);
    ASSERT_FALSE(reference.rgb.empty());
    EXPECT_EQ(asked.number, reference.number);
    EXPECT_EQ(asked.width, reference.width);
    EXPECT_EQ(asked.height, reference.height);
    EXPECT_TRUE(asked.rgb == reference.rgb);

    test::TestMachine later;  // what the registers and memory show by then: something else
    c.scene(later.machine);
    wait_for_retrace(later.machine);
    c.after(later.machine);
    // Guards the case itself: if the change had no visible effect, the comparison above would hold
    // even for a picture drawn too late.
    EXPECT_FALSE(later.machine.vga().picture().rgb == reference.rgb);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureOnScreen,
    testing::Values(
        AfterRetrace{"ShownCellsWritten", unchained_pages,
                     [](pc::Machine& m) { m.memory().write8(pc::FarPtr(0xA000, 80 * 100 + 5), 0x3F); }},
        AfterRetrace{"ShownCellsFilled", unchained_pages,
                     [](pc::Machine& m) { m.memory().fill(pc::FarPtr(0xA000, 80 * 150), 0x21, 800); }},
        AfterRetrace{"ShownCellsFilledUnderAPartOfThePlanes", unchained_pages,
                     [](pc::Machine& m) {
                         test::sequencer(m, 0x02, 0x05);
                         m.memory().fill(pc::FarPtr(0xA000, 80 * 150 + 3), 0x21, 7);
                     }},
        AfterRetrace{"ShownCellsReachedByAFillFromBeforeThem", unchained_with(0, -1, 0x4000),
                     [](pc::Machine& m) { m.memory().fill(pc::FarPtr(0xA000, 0x3F00), 0x21, 0x200); }},
        AfterRetrace{"ShownCellsWrittenInWriteMode2", unchained_pages,
                     [](pc::Machine& m) {
                         // The word write sends index 5 and data 2. In write mode 2 the low four
                         // bits each fill one plane: 0Ch puts FFh in planes 2 and 3 and 00h in
                         // planes 0 and 1.
                         m.outpw(0x3CE, 0x0205);
                         m.memory().write8(pc::FarPtr(0xA000, 80 * 10), 0x0C);
                     }},
        AfterRetrace{"ShownCellsCopiedInMode13h", chained_picture,
                     [](pc::Machine& m) {
                         const std::vector<uint8_t> row(320, 0x2A);
                         m.memory().write_block(pc::FarPtr(0xA000, 320 * 60), row);
                     }},
        AfterRetrace{"PaletteChanged", unchained_pages, [](pc::Machine& m) { test::set_dac(m, 7, 0, 63, 0); }},
        AfterRetrace{"StartAddressMoved", unchained_pages, [](pc::Machine& m) { test::crtc(m, 0x0C, 0x10); }},
        // The new mode's first retrace falls after the time asked for.
        AfterRetrace{"ModeSet", unchained_pages, [](pc::Machine& m) { pc::bios_set_video_mode(m, 0x03); }},
        AfterRetrace{"TextWritten", text_screen,
                     [](pc::Machine& m) { m.memory().write8(pc::FarPtr(0xB800, 160 * 3), 'z'); }}),
    [](const testing::TestParamInfo<AfterRetrace>& info) { return info.param.name; });

class EveryFrame : public testing::TestWithParam<AfterRetrace> {};

// A host that takes every frame gets a new picture for each change of a cell
// on screen, wherever the registers put it, and the same frame again otherwise.
TEST_P(EveryFrame, ShowsEachChangeOfTheCellsOnScreenAtTheNextRetrace) {
    const AfterRetrace& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    t.host.keep_frames = true;
    c.scene(m);
    wait_for_retrace(m);
    const uint64_t revision = t.host.last_frame.revision;
    const std::vector<uint8_t> before = t.host.last_frame.rgb;
    c.after(m);
    // Leaves the current retrace first; otherwise the next wait would end at once, with the frame
    // taken before the change.
    m.inp_until(0x3DA, 0x08, 0x00);
    wait_for_retrace(m);
    EXPECT_TRUE(t.host.last_frame.rgb == m.vga().picture().rgb);
    EXPECT_FALSE(t.host.last_frame.rgb == before);
    EXPECT_EQ(t.host.last_frame.revision, revision + 1);
}

Step write_at(uint16_t segment, uint16_t offset, uint8_t value) {
    return [=](pc::Machine& m) { m.memory().write8(pc::FarPtr(segment, offset), value); };
}

// The page ends at offset 15999; panned by one pixel, its last line also draws plane 0 of offset
// 16000. Below the split the address restarts at 0, so offset 5 shows although the page starts at
// 4000h.
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryFrame,
    testing::Values(AfterRetrace{"LastCellOfThePage", unchained_with(0, -1, 0), write_at(0xA000, 80 * 200 - 1, 0x3F)},
                    AfterRetrace{"CellThePanningBringsIn", unchained_with(1, -1, 0), write_at(0xA000, 80 * 200, 0x3F)},
                    AfterRetrace{"CellBelowTheSplit", unchained_with(0, 100, 0x4000), write_at(0xA000, 5, 0x3F)},
                    AfterRetrace{"LastPixelOfMode13h", chained_picture, write_at(0xA000, 63999, 0x3F)},
                    // A picture built over the last one draws again where a colour it shows changed.
                    AfterRetrace{"OneColourOnScreen", unchained_with(0, -1, 0),
                                 [](pc::Machine& m) { test::set_dac(m, 7, 0, 63, 0); }},
                    AfterRetrace{"ManyColoursOnScreen", chained_picture,
                                 [](pc::Machine& m) {
                                     for (uint8_t e = 20; e < 40; ++e) test::set_dac(m, e, 63, 63, 0);
                                 }},
                    AfterRetrace{"Text", text_screen, write_at(0xB800, 160 * 24 + 158, 'Q')}),
    [](const testing::TestParamInfo<AfterRetrace>& info) { return info.param.name; });

TEST(PictureOnScreen, AskedForAgainFromARequestItIsStillThatRetracesFrame) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    std::vector<pc::Frame> seen;
    m.picture_at(15 * ms, [&](const pc::Frame& f) {
        seen.push_back(f);
        // Asked for at 15 ms, while the outer request is being answered. The fill at 16 ms comes
        // before its time but after the retrace, so it must not show; if it did, pixel (0, 0)
        // would be red.
        m.picture_at(18 * ms, [&](const pc::Frame& g) { seen.push_back(g); });
    });
    unchained_pages(m);
    m.wait_until(16 * ms);
    m.memory().fill(pc::FarPtr(0xA000, 0), 0x3F, 16000);
    m.wait_until(25 * ms);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].number, seen[0].number);
    EXPECT_TRUE(seen[1].rgb == seen[0].rgb);
    EXPECT_EQ(test::pixel(seen[1], 0, 0), (test::Rgb{0, 0, 0}));  // line 0 has colour 0
}

// At 5 ms no retrace has latched a frame yet. Comparing with picture() a millisecond later works
// because nothing is written in between.
TEST(PictureOnScreen, BeforeTheFirstRetraceIsWhatTheRegistersDescribe) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::Frame seen;
    m.picture_at(5 * ms, [&](const pc::Frame& f) { seen = f; });
    unchained_pages(m);
    m.wait_until(6 * ms);
    EXPECT_EQ(seen.width, 320);
    EXPECT_TRUE(seen.rgb == m.vga().picture().rgb);
}

}  // namespace
