/*
 * Exercises the mode X mode set, screen state, page flip and return to text mode on an emulated
 * VGA. The mode table is compared with register lists written out by hand, the port accesses with
 * expected traces, and size, refresh and corner pixels with the frames the host receives. The
 * calls share one global, modex_screen: a mode set starts it afresh, the double-buffer call
 * divides it into two pages and a flip swaps their offsets. Tests therefore set the mode first,
 * then ask for two pages, and turn the I/O trace on only for the calls they examine.
 */
#include "display/modex_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "display/mode_table.h"
#include "display/modex_fill.h"
#include "pc/vga/vga.h"
#include "support/modex_page.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

using korvax::modex_screen;
using korvax::ModexScreen;
using pc::IoAccess;
using pc::IoDirection;

constexpr int64_t ms = pc::ps_per_ms;

// The mode table as its register lists are written out: "index=value, ...".
struct TableRow {
    int width;
    int height;
    uint8_t misc;
    // Both numbers are hexadecimal, and the order matters: packed() keeps it and the entry is
    // compared byte by byte.
    const char* pairs;
};
// The position of a row is its mode number, and the table test runs up to modex_mode_count, so a
// new mode needs its row here at the same place.
const TableRow written_table[] = {
    {320, 200, 0x00, "14=00, 17=E3"},
    {320, 240, 0xE3, "06=0D, 07=3E, 09=41, 10=EA, 11=AC, 12=DF, 14=00, 15=E7, 16=06, 17=E3"},
    {360, 200, 0xE7, "00=6B, 01=59, 02=5A, 03=8E, 04=5E, 05=8A, 14=00, 17=E3"},
    {360, 240, 0xE7,
     "00=6B, 01=59, 02=5A, 03=8E, 04=5E, 05=8A, 06=0D, 07=3E, 09=41, 10=EA, 11=AC, 12=DF, 13=2D, 14=00, 15=E7, 16=06, "
     "17=E3"},
    {376, 282, 0xE7,
     "00=6E, 01=5D, 02=5E, 03=91, 04=62, 05=8F, 06=62, 07=F0, 09=61, 0F=31, 10=37, 11=89, 12=33, 13=2F, 14=00, 15=3C, "
     "16=5C, 17=E3"},
    {320, 400, 0xE3, "09=40, 14=00, 17=E3"},
    {320, 480, 0xE3, "06=0D, 07=3E, 09=40, 10=EA, 11=AC, 12=DF, 14=00, 15=E7, 16=06, 17=E3"},
    {360, 400, 0xE7, "00=6B, 01=59, 02=5A, 03=8E, 04=5E, 05=8A, 09=40, 14=00, 17=E3"},
    {360, 480, 0xE7,
     "00=6B, 01=59, 02=5A, 03=8E, 04=5E, 05=8A, 06=0D, 07=3E, 09=40, 10=EA, 11=AC, 12=DF, 13=2D, 14=00, 15=E7, 16=06, "
     "17=E3"},
    {360, 360, 0xE7,
     "00=6B, 01=59, 02=5A, 03=8E, 04=5E, 05=8A, 09=40, 10=88, 11=85, 12=67, 13=2D, 14=00, 15=6D, 16=BA, 17=E3"},
    {376, 308, 0xE7,
     "00=6E, 01=5D, 02=5E, 03=91, 04=62, 05=8F, 06=62, 07=0F, 09=40, 0F=31, 10=37, 11=89, 12=33, 13=2F, 14=00, 15=3C, "
     "16=5C, 17=E3"},
    {376, 564, 0xE7,
     "00=6E, 01=5D, 02=5E, 03=91, 04=62, 05=8F, 06=62, 07=F0, 09=60, 0F=31, 10=37, 11=89, 12=33, 13=2F, 14=00, 15=3C, "
     "16=5C, 17=E3"},
    {256, 200, 0xE3, "00=5F, 01=3F, 02=42, 03=9F, 04=4C, 05=00, 14=00, 17=E3"},
    {256, 240, 0xE3,
     "00=5F, 01=3F, 02=42, 03=9F, 04=4C, 05=00, 06=0D, 07=3E, 09=41, 10=EA, 11=AC, 12=DF, 14=00, 15=E7, 16=06, 17=E3"},
};

// Builds the stored form: misc, the number of pairs, the pairs, then width and height with the low
// byte first. Mode 0 gives 00 02 14 00 17 E3 40 01 C8 00, as 320 is 0x0140 and 200 is 0x00C8.
std::vector<uint8_t> packed(const TableRow& row) {
    std::vector<uint8_t> bytes{row.misc, 0};
    std::istringstream in(row.pairs);
    std::string item;
    // Skipping blanks first lets a pair follow its comma after a space.
    while (std::getline(in >> std::ws, item, ',')) {
        unsigned index = 0, value = 0;
        EXPECT_EQ(std::sscanf(item.c_str(), "%x=%x", &index, &value), 2) << item;
        bytes.push_back(static_cast<uint8_t>(index));
        bytes.push_back(static_cast<uint8_t>(value));
        // The second byte starts at 0 and counts the pairs as they are added.
        ++bytes[1];
    }
    for (int v : {row.width, row.height}) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}

TEST(ModeTable, HoldsEveryEntryByteForByte) {
    for (int mode = 0; mode < korvax::modex_mode_count; ++mode) {
        const auto bytes = korvax::modex_mode_entry(mode).bytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), packed(written_table[mode])) << "mode " << mode;
    }
}

IoAccess out8(uint16_t port, uint16_t value) { return {port, 8, IoDirection::write, value, true}; }
// The low byte goes to the index port and the high byte to the data port after it, so 0x0F02 puts
// 0x0F in register 2.
IoAccess out16(uint16_t port, uint16_t value) { return {port, 16, IoDirection::write, value, true}; }
IoAccess in8(uint16_t port, uint16_t value) { return {port, 8, IoDirection::read, value, true}; }

// The trace without the status polls, which it keeps apart.
std::vector<IoAccess> without_status_reads(const std::vector<IoAccess>& trace, std::vector<uint8_t>* status = nullptr) {
    std::vector<IoAccess> kept;
    for (const IoAccess& a : trace) {
        // How many polls a wait takes depends on where in the frame it begins, so they cannot
        // stand in a fixed list; callers that care get their values in order.
        if (a.port == 0x3DA && a.direction == IoDirection::read) {
            if (status != nullptr) status->push_back(static_cast<uint8_t>(a.value));
            continue;
        }
        kept.push_back(a);
    }
    return kept;
}

TEST(ModexSetMode, Mode1WritesItsStepsAndTheTablesPairsInOrder) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.set_io_trace(true);
    EXPECT_EQ(korvax::modex_set_mode(m, 1, 320), 80 * 240);

    std::vector<uint8_t> status;
    // The order carries the meaning. The clock and polarities change while the sequencer is held
    // in reset. Register 0x11 reads 0x8E, and writing 0x0E clears only bit 7, the write
    // protection, which has to happen before the pairs for registers 06 and 07. The offset comes
    // after the table's pairs, so the logical width has the last word over a pair for register 13.
    const std::vector<IoAccess> expected{
        out16(0x3C4, 0x0F02),  // all planes, then a retrace waited out, the window cleared and BIOS mode 13h
        out16(0x3C4, 0x0604),  // unchained
        out16(0x3C4, 0x0100),  // synchronous reset
        out8(0x3C2, 0xE3),     // 25 MHz, 480-line polarities
        out16(0x3C4, 0x0300),  // run
        out8(0x3D4, 0x11),    in8(0x3D5, 0x8E),     out8(0x3D5, 0x0E),  // 00h-07h unprotected
        out16(0x3D4, 0x0D06), out16(0x3D4, 0x3E07), out16(0x3D4, 0x4109), out16(0x3D4, 0xEA10),
        out16(0x3D4, 0xAC11), out16(0x3D4, 0xDF12), out16(0x3D4, 0x0014), out16(0x3D4, 0xE715),
        out16(0x3D4, 0x0616), out16(0x3D4, 0xE317), out16(0x3C4, 0x0F02),  // all planes cleared again
        out16(0x3D4, 0x2813),                                              // offset: 320 / 8
    };
    EXPECT_EQ(without_status_reads(m.io_trace(), &status), expected);
    // The clear waited for a retrace to begin and end, before anything else was written.
    ASSERT_GE(status.size(), 2u);
    // Bit 3 of the status is the vertical retrace: clear at the first poll, set at some poll,
    // clear again at the last.
    EXPECT_EQ(status.front() & 0x08, 0);
    EXPECT_NE(std::find_if(status.begin(), status.end(), [](uint8_t s) { return (s & 0x08) != 0; }), status.end());
    EXPECT_EQ(status.back() & 0x08, 0);
    EXPECT_EQ(test::nonzero_plane_bytes(m), 0);
}

TEST(ModexSetMode, AModeOutside0To13ReturnsMinusOneAndLeavesTheAdapterAlone) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    ASSERT_EQ(korvax::modex_set_mode(m, 1, 320), 19200);
    // A value no fresh state has, so the comparison below shows that a refused mode still resets
    // the state.
    modex_screen.hidden_page_offset = 1234;
    // Text mode is set before the trace starts, so its own accesses do not count, and the 720x400
    // picture at the end shows that it was left standing.
    pc::bios_set_video_mode(m, 0x03);
    m.set_io_trace(true);
    EXPECT_EQ(korvax::modex_set_mode(m, 14, 320), -1);
    EXPECT_EQ(korvax::modex_set_mode(m, 32767, 320), -1);
    EXPECT_EQ(korvax::modex_set_mode(m, -1, 320), -1);
    EXPECT_TRUE(m.io_trace().empty());
    EXPECT_EQ(modex_screen, ModexScreen{});
    const pc::Frame f = m.vga().picture();
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 400);
}

// What each logical width and page height leaves in the screen state: one page or two, wide and narrow.
struct StateCase {
    const char* name;
    int16_t logical_width;
    int16_t page_height;  // 0: single page
    uint8_t crtc_offset;
    uint16_t bytes_per_line;
    int16_t lines_available;
    uint16_t hidden_page_offset;
    // Counted in bytes, that is in groups of four pixels, not in pixels.
    int16_t clip_right;
    // Stays at the lines of the whole memory even when two pages share it.
    int16_t clip_bottom;
};

class ModexScreenState : public testing::TestWithParam<StateCase> {};

TEST_P(ModexScreenState, FollowsTheWidthAndPageHeight) {
    const StateCase& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_set_mode(m, 1, c.logical_width);
    if (c.page_height != 0) korvax::modex_set_double_buffer(c.page_height);
    EXPECT_EQ(m.vga().crtc().reg(pc::VgaCrtc::offset), c.crtc_offset);
    EXPECT_EQ(modex_screen.visible_width, 320);
    EXPECT_EQ(modex_screen.visible_height, 240);
    EXPECT_EQ(modex_screen.bytes_per_line, c.bytes_per_line);
    EXPECT_EQ(modex_screen.lines_available, c.lines_available);
    EXPECT_EQ(modex_screen.visible_page_offset, 0);
    EXPECT_EQ(modex_screen.hidden_page_offset, c.hidden_page_offset);
    EXPECT_EQ(modex_screen.double_buffered, c.page_height != 0 ? 1 : 0);
    EXPECT_EQ(modex_screen.clip_left, 0);
    EXPECT_EQ(modex_screen.clip_top, 0);
    EXPECT_EQ(modex_screen.clip_right, c.clip_right);
    EXPECT_EQ(modex_screen.clip_bottom, c.clip_bottom);
}

// A plane has 65536 bytes: at 80 a line that is 819 lines, at 82 it is 799. A width of 330 becomes
// 41 * 8 = 328, and one below the visible 320 becomes 320. Two pages get at most 819 / 2 = 409
// lines each, so a request for 500 puts the hidden page at 409 * 80 = 32720.
INSTANTIATE_TEST_SUITE_P(Cases, ModexScreenState,
                         testing::Values(StateCase{"width320", 320, 0, 0x28, 80, 819, 0, 80, 819},
                                         StateCase{"narrowerThanTheMode", 100, 0, 0x28, 80, 819, 0, 80, 819},
                                         StateCase{"roundedDownTo328", 330, 0, 0x29, 82, 799, 0, 82, 799},
                                         StateCase{"twoPagesOf240", 320, 240, 0x28, 80, 240, 19200, 80, 819},
                                         StateCase{"pagesAtMostHalfTheLines", 320, 500, 0x28, 80, 409, 32720, 80, 819}),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST(ModexSetDoubleBuffer, OnlyTheFirstCallAfterAModeSetCounts) {
    test::TestMachine t;
    korvax::modex_set_mode(t.machine, 1, 320);
    korvax::modex_set_double_buffer(240);
    const ModexScreen after_first = modex_screen;
    // Ignored, as the state is already double buffered; otherwise the hidden page would move from
    // 19200 to 8000.
    korvax::modex_set_double_buffer(100);
    EXPECT_EQ(modex_screen, after_first);
    korvax::modex_set_mode(t.machine, 1, 320);  // starts again from one page
    EXPECT_EQ(modex_screen.double_buffered, 0);
    korvax::modex_set_double_buffer(100);
    EXPECT_EQ(modex_screen.hidden_page_offset, 8000);
}

// Each mode's picture: the size, the dot clock, character clocks a line and lines a frame.
struct ModeCase {
    int mode;
    int width;
    int height;
    double dot_hz;
    int line_chars;
    // For mode 1, register 06 is 0D and bit 5 of register 07 (3E) adds 0x200, with bit 0 adding
    // nothing: 0x20D + 2 = 527.
    int frame_lines;
};
// The VGA's two standard dot clocks, chosen by bits 2 and 3 of the misc byte: E3 has 00 there, E7
// has 01.
constexpr double mhz25 = 25.175e6;
constexpr double mhz28 = 28.322e6;

class ModexModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ModexModes, ComeOutAtTheirOwnSizeAndRefresh) {
    const ModeCase& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const int16_t bytes = korvax::modex_set_mode(m, static_cast<int16_t>(c.mode), static_cast<int16_t>(c.width));
    // The byte count is returned in 16 signed bits, so tall modes come back negative: mode 11 has
    // 94 * 564 = 53016 bytes, which reads as -12520. The cast makes the expected value wrap the
    // same way.
    EXPECT_EQ(bytes, static_cast<int16_t>(c.width / 4 * c.height));
    EXPECT_EQ(modex_screen.bytes_per_line, c.width / 4);
    test::set_dac(m, 1, 63, 0, 0);
    test::set_dac(m, 2, 0, 63, 0);
    // The first and the last pixel of the screen, each a one-pixel rectangle.
    korvax::modex_fill_rect(m, 0, 0, 1, 1, 0, 1);
    korvax::modex_fill_rect(m, static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1),
                            static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), 0, 2);
    t.host.keep_frames = true;
    // The slowest modes, 4 and 11, refresh at about 50.3 Hz, so 300 ms still gives some 15 frames,
    // above the 10 asked for below.
    m.wait_until(m.now_ps() + 300 * ms);

    const auto& frames = t.host.frames;
    ASSERT_GE(frames.size(), 10u);
    EXPECT_EQ(frames.back().width, c.width);
    EXPECT_EQ(frames.back().height, c.height);
    // Mode 0 has 100 * 8 = 800 dots a line and 449 lines, so 25.175 MHz gives about 70.09 Hz.
    const double refresh_hz = c.dot_hz / (c.line_chars * 8.0 * c.frame_lines);
    // N frames span N - 1 periods; averaging over them all evens out rounding in a single one.
    const double period_s =
        static_cast<double>(frames.back().time_ps - frames.front().time_ps) / (frames.size() - 1) / pc::ps_per_second;
    EXPECT_NEAR(1.0 / period_s, refresh_hz, 0.01);
    const pc::Frame& f = t.host.last_frame;
    EXPECT_EQ(test::pixel(f, 0, 0), (test::Rgb{255, 0, 0}));
    EXPECT_EQ(test::pixel(f, 1, 0), (test::Rgb{0, 0, 0}));
    EXPECT_EQ(test::pixel(f, c.width - 1, c.height - 1), (test::Rgb{0, 255, 0}));
    EXPECT_EQ(test::pixel(f, c.width - 2, c.height - 1), (test::Rgb{0, 0, 0}));
}

// Lines a frame are the vertical total register plus 2, as the card counts them.
INSTANTIATE_TEST_SUITE_P(
    AllFourteen, ModexModes,
    testing::Values(ModeCase{0, 320, 200, mhz25, 100, 449}, ModeCase{1, 320, 240, mhz25, 100, 527},
                    ModeCase{2, 360, 200, mhz28, 112, 449}, ModeCase{3, 360, 240, mhz28, 112, 527},
                    ModeCase{4, 376, 282, mhz28, 115, 612}, ModeCase{5, 320, 400, mhz25, 100, 449},
                    ModeCase{6, 320, 480, mhz25, 100, 527}, ModeCase{7, 360, 400, mhz28, 112, 449},
                    ModeCase{8, 360, 480, mhz28, 112, 527}, ModeCase{9, 360, 360, mhz28, 112, 449},
                    ModeCase{10, 376, 308, mhz28, 115, 356}, ModeCase{11, 376, 564, mhz28, 115, 612},
                    ModeCase{12, 256, 200, mhz25, 100, 449}, ModeCase{13, 256, 240, mhz25, 100, 527}),
    [](const testing::TestParamInfo<ModeCase>& info) { return "mode" + std::to_string(info.param.mode); });

TEST(ModexFlipPage, WritesTheStartAndThePanningEachPairWithInterruptsMasked) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);
    m.set_io_trace(true);
    korvax::modex_flip_page(m, 5, 2);
    // The state holds where the pages begin; the scroll position passed to the flip is not added
    // to it.
    EXPECT_EQ(modex_screen.visible_page_offset, 19200);
    EXPECT_EQ(modex_screen.hidden_page_offset, 0);

    std::vector<uint8_t> status;
    // Row 2 adds 2 * 80 bytes and x 5 adds 5 / 4 = 1, giving 19361 or 0x4BA1. The pixel left over
    // goes to the panning register, which counts in half pixels in 256 colours, hence 2.
    const uint16_t start = 19200 + 2 * 80 + 1;
    auto masked = [](IoAccess a) {
        a.interrupts_enabled = false;
        return a;
    };
    // The attribute controller takes index and data through the one port 0x3C0, so nothing may
    // come between the two writes. Index 0x33 is register 0x13 with bit 5 set, which keeps the
    // picture on.
    const std::vector<IoAccess> expected{
        masked(out16(0x3D4, static_cast<uint16_t>((start & 0xFF) << 8 | 0x0D))),
        masked(out16(0x3D4, static_cast<uint16_t>((start >> 8) << 8 | 0x0C))),
        masked(out8(0x3C0, 0x33)),
        masked(out8(0x3C0, 2)),
    };
    EXPECT_EQ(without_status_reads(m.io_trace(), &status), expected);
    // Written while the picture was drawn, then a wait to the start of a retrace.
    const auto& trace = m.io_trace();
    // Bit 0 is clear while pixels are being shown. The card takes over the start address at a
    // retrace, so writing both halves here keeps it from using half of an old address. Panning
    // acts at once and has to wait for bit 3, the retrace.
    const auto low_write = std::find(trace.begin(), trace.end(), expected[0]);
    ASSERT_NE(low_write, trace.begin());
    EXPECT_EQ(std::prev(low_write)->value & 0x01, 0);
    EXPECT_EQ(std::prev(std::find(trace.begin(), trace.end(), expected[2]))->value & 0x08, 0x08);
    EXPECT_EQ(m.vga().crtc().start_address(), start);
    EXPECT_EQ(m.vga().attribute().pel_panning(), 2);
}

TEST(ModexFlipPage, TwoFlipsBringThePagesBackAndEachShowsItsPageFromTheRetraceOn) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);
    t.host.keep_frames = true;
    // The first flip shows the page at 19200 and the second returns to 0; each call comes back
    // only when the retrace that brings in its page begins.
    korvax::modex_flip_page(m, 0, 0);
    ASSERT_FALSE(t.host.frames.empty());
    EXPECT_EQ(t.host.frames.back().time_ps, m.now_ps());  // back as the retrace begins
    EXPECT_EQ(t.host.frames.back().start_address, 19200);
    korvax::modex_flip_page(m, 0, 0);
    EXPECT_EQ(t.host.frames.back().time_ps, m.now_ps());
    EXPECT_EQ(t.host.frames.back().start_address, 0);
    EXPECT_EQ(modex_screen.visible_page_offset, 0);
    EXPECT_EQ(modex_screen.hidden_page_offset, 19200);
    // One flip a refresh: the two retraces follow one another.
    const auto n = t.host.frames.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(t.host.frames[n - 1].number, t.host.frames[n - 2].number + 1);
}

TEST(ModexRestoreTextMode, ClearsThePlanesAndSetsTextModeKeepingTheScreenState) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);
    // Fills the hidden page, so there is something outside the visible page for the clear to
    // remove.
    korvax::modex_fill_rect(m, 0, 0, 320, 240, 19200, 7);
    const ModexScreen before = modex_screen;
    korvax::modex_restore_text_mode(m);
    // The state still describes two mode X pages although the adapter is in text mode, so it does
    // not tell which mode is on.
    EXPECT_EQ(modex_screen, before);
    const pc::Frame f = m.vga().picture();
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 400);
    // Text mode keeps its characters, attributes and font in planes 0 to 2; plane 3 shows the clear.
    for (uint32_t o = 0; o < 0x10000; ++o) ASSERT_EQ(m.vga().memory().plane_byte(3, static_cast<uint16_t>(o)), 0) << o;
}

}  // namespace
