/*
 * Drives a simulated VGA through its ports and memory windows, then checks the pictures, timing
 * and register values that come back. Tests build fresh machines, change registers through the
 * probe helpers or direct port writes, and compare with values worked out on the spot. The
 * scan-out tests mostly call picture(), which draws from the registers as they stand, while the
 * frame and timing tests let machine time run and look at what the host received or the status
 * port showed. The parameterised suites repeat one check over register sets, start addresses, port
 * waits or addressing modes.
 */
#include "pc/vga/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "pc/bios/rom_fonts.h"
#include "pc/core/bios_data_area.h"
#include "pc/core/fault.h"
#include "pc/services.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

using test::pixel;
using test::Rgb;

constexpr int64_t ms = pc::ps_per_ms;

TEST(VgaScanOut, Mode13hShowsEachPixelThroughTheDac) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    m.memory().write8(pc::FarPtr(0xA000, 320 * 3 + 5), 9);
    m.memory().write8(pc::FarPtr(0xA000, 320 * 199 + 319), 200);
    test::set_dac(m, 9, 63, 32, 0);
    test::set_dac(m, 200, 1, 2, 0xFF);  // only the low six bits count
    const pc::Frame f = m.vga().picture();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    // A level v becomes v * 255 / 63, rounded: 32 gives 129.52, so 130, and FFh is cut to 63,
    // which gives 255.
    EXPECT_EQ(pixel(f, 5, 3), (Rgb{255, 130, 0}));
    EXPECT_EQ(pixel(f, 319, 199), (Rgb{4, 8, 255}));
    EXPECT_EQ(pixel(f, 4, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(f, 5, 4), (Rgb{0, 0, 0}));
}

TEST(VgaScanOut, EverySixBitLevelBecomesItsRoundedEightBitLevel) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    for (int v = 0; v < 64; ++v) test::set_dac(m, static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0, 0);
    for (int v = 0; v < 64; ++v) {
        // No level lands on a half, because v * 255 / 63 reduces to v * 85 / 21 with an odd
        // divisor, so the treatment of ties cannot matter.
        EXPECT_EQ(m.vga().dac().rgb888(static_cast<uint8_t>(v))[0], std::lround(v * 255.0 / 63.0)) << v;
    }
}

// The picture, the refresh and the frame size that each register set gives.
struct ModeCase {
    const char* name;
    void (*set)(pc::Machine&);
    int width;
    int height;
    // Dot clock divided by the dots of a line times the lines of a frame, blanking and retrace
    // included: 25.175 MHz / (800 * 449) is about 70.09 Hz.
    double refresh_hz;
};

void bios_13h(pc::Machine& m) { pc::bios_set_video_mode(m, 0x13); }
void bios_03h(pc::Machine& m) { pc::bios_set_video_mode(m, 0x03); }
// The unchained 320 x 240 mode: the BIOS's horizontal timing, 480 lines of a 25 MHz clock.
void unchained_320x240(pc::Machine& m) {
    pc::bios_set_video_mode(m, 0x13);
    test::unchain(m);
    // The value 1 holds the sequencer in reset while the miscellaneous output register changes the
    // clock and sync settings; the 3 written afterwards lets it run again.
    test::sequencer(m, 0x00, 0x01);
    m.outp(0x3C2, 0xE3);
    test::sequencer(m, 0x00, 0x03);
    // Clearing bit 7 of register 11h lifts the write protection of registers 0 to 7. It has to
    // come before the table, whose first two entries would otherwise be refused; the table's own
    // value for 11h, ACh, sets the protection again.
    test::crtc(m, 0x11, 0x0E);
    // Registers 06h and 07h together give a vertical total of 20Dh, or 525, to which the VGA adds
    // 2: 527 lines. The display end is 1DFh, so 480 lines are shown, and 09h scans a row twice,
    // which leaves 240 rows.
    for (auto [index, value] : {std::pair<uint8_t, uint8_t>{0x06, 0x0D},
                                {0x07, 0x3E},
                                {0x09, 0x41},
                                {0x10, 0xEA},
                                {0x11, 0xAC},
                                {0x12, 0xDF},
                                {0x15, 0xE7},
                                {0x16, 0x06}}) {
        test::crtc(m, index, value);
    }
}

class VgaModes : public testing::TestWithParam<ModeCase> {};

TEST_P(VgaModes, GiveTheirPictureSizeAndRefresh) {
    const ModeCase& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    c.set(m);
    t.host.keep_frames = true;
    m.wait_until(m.now_ps() + 500 * ms);
    const auto& frames = t.host.frames;
    ASSERT_GE(frames.size(), 20u);
    EXPECT_EQ(frames.back().width, c.width);
    EXPECT_EQ(frames.back().height, c.height);
    // From frame 1 to the last there are size - 2 periods: 35 frames give 33. The size check above
    // keeps the divisor positive, and the first frame stays out of the average.
    const double period_s =
        static_cast<double>(frames.back().time_ps - frames[1].time_ps) / (frames.size() - 2) / pc::ps_per_second;
    EXPECT_NEAR(1.0 / period_s, c.refresh_hz, 0.01);
    EXPECT_NEAR(m.vga().timing().refresh_hz(), c.refresh_hz, 0.01);
}

INSTANTIATE_TEST_SUITE_P(RegisterSets, VgaModes,
                         testing::Values(ModeCase{"mode13h", bios_13h, 320, 200, 25.175e6 / (800 * 449)},
                                         ModeCase{"text03h", bios_03h, 720, 400, 28.322e6 / (900 * 449)},
                                         ModeCase{"unchained320x240", unchained_320x240, 320, 240,
                                                  25.175e6 / (800 * 527)}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// A picture whose every pixel tells where it came from: plane p at offset o holds (o * 4 + p) & 0xFF.
void fill_planes_with_positions(pc::Machine& m) {
    // Needs the unchained mode, where the map mask alone picks the plane, and leaves only plane 3
    // enabled when it returns.
    for (int plane = 0; plane < 4; ++plane) {
        test::sequencer(m, 0x02, static_cast<uint8_t>(1 << plane));
        for (uint32_t o = 0; o < 0x10000; ++o) {
            m.memory().write8(pc::FarPtr(0xA000, static_cast<uint16_t>(o)), static_cast<uint8_t>(o * 4 + plane));
        }
    }
    for (int e = 0; e < 256; ++e) test::set_dac(m, static_cast<uint8_t>(e), static_cast<uint8_t>(e & 63), 0, 0);
}

// Turns a red level back into its six-bit value by trying the 64 levels. With the palettes used
// here that is the palette index modulo 64. FFh means no match and cannot equal an expected value,
// since those are masked with 63.
uint8_t red_index(const pc::Frame& f, int x, int y) {
    const uint8_t level = pixel(f, x, y)[0];
    for (int v = 0; v < 64; ++v) {
        if (test::host_level(v) == level) return static_cast<uint8_t>(v);
    }
    return 0xFF;
}

TEST(VgaScanOut, StartAddressOffsetAndPelPanningMoveTheUnchainedPicture) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    test::unchain(m);
    fill_planes_with_positions(m);
    // Pixel (x, y) is plane x & 3 at offset start + y * 80 + x / 4.
    auto expected = [](uint32_t start, int x, int y) {
        // With start 1235h, pixel (7, 2) is at offset 4661 + 160 + 1 = 4822 in plane 3, which
        // holds the low byte of 19291; masked with 63 that is 27.
        return static_cast<uint8_t>(
            ((start + static_cast<uint32_t>(y) * 80 + static_cast<uint32_t>(x) / 4) * 4 + (x & 3)) & 63);
    };
    pc::Frame f = m.vga().picture();
    EXPECT_EQ(red_index(f, 7, 2), expected(0, 7, 2));

    test::crtc(m, 0x0C, 0x12);
    test::crtc(m, 0x0D, 0x35);
    f = m.vga().picture();
    EXPECT_EQ(f.start_address, 0x1235);
    for (auto [x, y] : {std::pair{0, 0}, {7, 2}, {319, 199}}) EXPECT_EQ(red_index(f, x, y), expected(0x1235, x, y));

    test::attribute(m, 0x33, 2);  // one pixel to the left
    f = m.vga().picture();
    EXPECT_EQ(f.pel_panning, 2);
    EXPECT_EQ(red_index(f, 0, 0), expected(0x1235, 1, 0));
    EXPECT_EQ(red_index(f, 318, 5), expected(0x1235, 319, 5));

    test::crtc(m, 0x13, 0x29);  // 82 byte offsets from row to row
    test::attribute(m, 0x33, 0);
    f = m.vga().picture();
    // The helper above assumes 80 offsets a row, so the new pitch is written out: (4661 + 82) * 4
    // + 3 = 18975, and 18975 & 63 is 31.
    EXPECT_EQ(red_index(f, 3, 1), static_cast<uint8_t>(((0x1235 + 82) * 4 + 3) & 63));
}

TEST(VgaScanOut, Mode13hCountsTheStartAddressInDoublewordsAndDoublesItsLines) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    for (int e = 0; e < 256; ++e) test::set_dac(m, static_cast<uint8_t>(e), static_cast<uint8_t>(e & 63), 0, 0);
    for (uint32_t a = 0; a < 64000; ++a)
        m.memory().write8(pc::FarPtr(0xA000, static_cast<uint16_t>(a)), static_cast<uint8_t>(a / 320 + a % 320));
    test::crtc(m, 0x0D, 20);  // 20 doublewords: 80 pixels on
    pc::Frame f = m.vga().picture();
    EXPECT_EQ(red_index(f, 0, 0), 80 & 63);
    EXPECT_EQ(red_index(f, 10, 3), (3 + 90) & 63);

    test::crtc(m, 0x0D, 0);
    test::crtc(m, 0x09, 0x40);  // each row scanned once: 400 rows of memory on screen
    f = m.vga().picture();
    EXPECT_EQ(f.height, 400);
    EXPECT_EQ(red_index(f, 1, 150), (150 + 1) & 63);
}

// Every pixel of a 256-colour picture against the cell and plane it comes
// from, for starts whose rows run past the planes' end and wrap to offset 0.
struct Scan256Case {
    const char* name;
    bool chained;    // mode 13h: doubleword addresses; otherwise unchained, byte addresses
    uint16_t start;  // the display start address
};

void PrintTo(const Scan256Case& c, std::ostream* os) { *os << c.name; }

class Scan256 : public testing::TestWithParam<Scan256Case> {};

TEST_P(Scan256, EveryPixelIsItsCellsPlaneThroughTheDac) {
    const Scan256Case& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    if (!c.chained) test::unchain(m);
    uint32_t seed = 12345;
    // The bytes come from bits 16 to 23, as the low bits of such a generator repeat with short
    // periods. The seed is fixed, so a failure comes back on the next run.
    const auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16); };
    // Unchained, a pass fills one plane. In mode 13h the address picks the plane, so the four
    // passes overwrite the same 65536 bytes and the last one stands.
    for (int plane = 0; plane < 4; ++plane) {
        if (!c.chained) test::sequencer(m, 0x02, static_cast<uint8_t>(1 << plane));
        for (uint32_t o = 0; o < 0x10000; ++o) m.memory().write8(pc::FarPtr(0xA000, static_cast<uint16_t>(o)), next());
    }
    // Red carries the low six bits of an entry and green the high six, so the 256 colours all
    // differ and a wrong byte cannot pass for the right one. Entry 85h has the levels 5, 33 and
    // 58.
    const auto dac = [](int e) {
        return Rgb{test::host_level(e & 63), test::host_level(e >> 2), test::host_level(63 - (e & 63))};
    };
    for (int e = 0; e < 256; ++e) {
        test::set_dac(m, static_cast<uint8_t>(e), static_cast<uint8_t>(e & 63), static_cast<uint8_t>(e >> 2),
                      static_cast<uint8_t>(63 - (e & 63)));
    }
    test::crtc(m, 0x0C, static_cast<uint8_t>(c.start >> 8));
    test::crtc(m, 0x0D, static_cast<uint8_t>(c.start));
    const pc::Frame f = m.vga().picture();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    int wrong = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const uint32_t address = c.start + static_cast<uint32_t>(y) * 80 + static_cast<uint32_t>(x) / 4;
            // The 16-bit cast makes the wrap. The chained wrapping case starts at 4000h - 247, so
            // at row 3, pixel 28 the address is 4000h; times four that is 10000h, which becomes
            // offset 0.
            const auto offset = static_cast<uint16_t>(c.chained ? address << 2 : address);
            const Rgb expected = dac(m.vga().memory().plane_byte(x & 3, offset));
            if (pixel(f, x, y) != expected && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, Scan256,
                         testing::Values(Scan256Case{"chained_at_0", true, 0},
                                         Scan256Case{"chained_wrapping", true, 0x4000 - 3 * 80 - 7},
                                         Scan256Case{"unchained_odd", false, 0x1235},
                                         Scan256Case{"unchained_wrapping", false, 0xFFFF - 3 * 80 - 10}),
                         [](const testing::TestParamInfo<Scan256Case>& info) { return info.param.name; });

TEST(VgaScanOut, AFrameGoesToTheHostAtEveryRetraceWithTheStartLatchedThen) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    t.host.keep_frames = true;
    // Retraces come at 13.09 and 27.36 ms, so 30 ms hold two frames. The 15 ms after the register
    // write take in the one at about 41.6 ms, the first to use the new start.
    m.wait_until(m.now_ps() + 30 * ms);
    ASSERT_EQ(t.host.frames.size(), 2u);
    test::crtc(m, 0x0C, 0x01);
    m.wait_until(m.now_ps() + 15 * ms);
    ASSERT_EQ(t.host.frames.size(), 3u);
    EXPECT_EQ(t.host.frames[1].start_address, 0);
    EXPECT_EQ(t.host.frames[2].start_address, 0x100);
    EXPECT_NE(t.host.frames[2].pixel_hash, 0u);
    EXPECT_EQ(t.host.frames[2].number, t.host.frames[1].number + 1);
}

TEST(VgaTiming, StatusBitsFollowTheRasterAndPollsJumpToTheirEdges) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    uint8_t last = 0;
    while (((last = m.inp(0x3DA)) & 0x08) == 0) {
    }
    const int64_t retrace_start = m.now_ps();
    int reads = 0;
    int displayed_lines = 0;
    int64_t displayed_ps = 0;
    int64_t since = m.now_ps();
    int64_t retrace_end = 0;
    // The window of 14 ms is shorter than the 14.27 ms frame, so it covers the displayed lines
    // once and ends before the next retrace.
    while (m.now_ps() < retrace_start + 14 * ms) {
        const uint8_t value = m.inp(0x3DA);
        ++reads;
        if (value == last) continue;
        // Bit 0 clear means a line was being displayed until now, so a line is counted when it
        // ends. displayed_ps keeps the length of the latest one, about 25.42 us.
        if ((last & 0x01) == 0) {
            ++displayed_lines;
            displayed_ps = m.now_ps() - since;
        }
        if ((last & 0x08) != 0 && (value & 0x08) == 0) retrace_end = m.now_ps();
        last = value;
        since = m.now_ps();
    }
    EXPECT_EQ(displayed_lines, 400);
    EXPECT_NEAR(static_cast<double>(displayed_ps), 640 * 1e12 / 25.175e6, 1.0);  // 640 dots of 25.175 MHz
    EXPECT_NEAR(static_cast<double>(retrace_end - retrace_start), 2 * 800 * 1e12 / 25.175e6, 1.0);
    EXPECT_LT(reads, 2 * 400 + 20);  // every second read of a poll is an edge: nothing spins
}

struct BitWait {
    const char* name;
    int64_t start_us;  // after the mode set; its first retrace starts at 13090 us
    uint8_t mask;
    uint8_t value;
    size_t most_reads;  // the watched bits' edges and the timed events on the way
};

void PrintTo(const BitWait& c, std::ostream* os) { *os << c.name; }

class PollOnOneBit : public testing::TestWithParam<BitWait> {};

// A poll that says which bits it tests ends where a loop reading the port
// would, with the same byte, without waking at the edges of the other bit;
// also when the run's time limit falls inside the wait.
TEST_P(PollOnOneBit, EndsWhereTheLoopEndsWakingOnlyForItsBit) {
    const BitWait& c = GetParam();
    struct End {
        int64_t at_ps;
        uint8_t value;
        size_t reads;
        bool stopped;
    };
    const auto wait = [&](bool loop, int64_t time_limit_ps) {
        pc::MachineSettings settings;
        settings.time_limit_ps = time_limit_ps;
        test::TestMachine t({}, settings);
        pc::Machine& m = t.machine;
        pc::bios_set_video_mode(m, 0x13);
        m.wait_until(m.now_ps() + c.start_us * pc::ps_per_us + 7);
        // Tracing starts after the move to the starting time, so the trace size counts only the
        // port accesses of the wait itself.
        m.set_io_trace(true);
        End end{0, 0, 0, false};
        try {
            if (loop) {
                while (((end.value = m.inp(0x3DA)) & c.mask) != c.value) {
                }
            } else {
                end.value = m.inp_until(0x3DA, c.mask, c.value);
            }
        } catch (const pc::RunAborted&) {
            end.stopped = true;
        }
        end.at_ps = m.now_ps();
        end.reads = m.io_trace().size();
        return end;
    };
    const End loop = wait(true, 0);
    const End poll = wait(false, 0);
    EXPECT_EQ(poll.at_ps, loop.at_ps);
    EXPECT_EQ(poll.value, loop.value);
    EXPECT_LE(poll.reads, c.most_reads);

    // A time limit halfway through the wait stops both at the same wake.
    const int64_t limit_ps = (loop.at_ps + c.start_us * pc::ps_per_us) / 2 + 1;
    // For RetraceStarts the wait runs from 3000 to about 13090 us, so the limit falls near 8045
    // us. The limit of 0 used above lets a wait run to its end.
    const End stopped_loop = wait(true, limit_ps);
    const End stopped_poll = wait(false, limit_ps);
    EXPECT_TRUE(stopped_loop.stopped);
    EXPECT_TRUE(stopped_poll.stopped);
    EXPECT_EQ(stopped_poll.at_ps, stopped_loop.at_ps);
}

// From 3000 us roughly 305 displayed lines of 31.8 us remain before the retrace, with two edges
// each, so watching both bits takes some 610 wakes and fits the bound of 1000. The other waits
// have a bound of 2 reads.
INSTANTIATE_TEST_SUITE_P(Waits, PollOnOneBit,
                         testing::Values(BitWait{"RetraceStarts", 3000, 0x08, 0x08, 2},
                                         BitWait{"RetraceEnds", 13100, 0x08, 0x00, 2},
                                         BitWait{"BlankingOutsideTheRetrace", 3000, 0x09, 0x01, 2},
                                         // Both bits watched: it wakes at every edge of either.
                                         BitWait{"BlankingInTheRetrace", 3000, 0x09, 0x09, 1000}));

TEST(VgaRegisters, TheCrtcWriteProtectKeepsRegisters0To7ButTheLineCompareBit) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    const pc::VgaCrtc& crtc = m.vga().crtc();
    ASSERT_TRUE(crtc.protected_registers());
    test::crtc(m, 0x06, 0x0D);
    // Bit 4 is bit 8 of the line compare; it stays writable so that a split can move while the
    // timing registers are locked.
    test::crtc(m, 0x07, 0x0F);
    EXPECT_EQ(crtc.reg(pc::VgaCrtc::vertical_total), 0xBF);
    EXPECT_EQ(crtc.reg(pc::VgaCrtc::overflow), 0x0F);  // only bit 4 changed
    test::crtc(m, 0x11, 0x0E);
    test::crtc(m, 0x06, 0x0D);
    EXPECT_EQ(crtc.reg(pc::VgaCrtc::vertical_total), 0x0D);
    m.outp(0x3D4, 0x06);
    EXPECT_EQ(m.inp(0x3D5), 0x0D);
}

TEST(VgaRegisters, AReadOfInputStatusSetsTheAttributeFlipFlopToIndex) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // This read comes first to put the flip-flop in a known state, so that the next write is an
    // index.
    m.inp(0x3DA);
    m.outp(0x3C0, 0x33);
    m.outp(0x3C0, 0x33);  // the data for 13h: pan 3
    EXPECT_EQ(m.vga().attribute().pel_panning(), 3);
    m.outp(0x3C0, 0x33);  // an index again
    // Without this read the next 33h would be taken as data and 05h as an index, and the panning
    // would stay 3.
    m.inp(0x3DA);
    m.outp(0x3C0, 0x33);  // an index after the reset, not data
    m.outp(0x3C0, 0x05);
    EXPECT_EQ(m.vga().attribute().pel_panning(), 5);
    EXPECT_EQ(m.inp(0x3C1), 0x05);
}

TEST(VgaRegisters, TheDacAdvancesAfterBlueForWritesAndReads) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.outp(0x3C8, 254);
    // The top two bits are dropped, so 44h, 85h and FFh are stored as 4, 5 and 63. After entry 255
    // the index wraps, and the third colour goes to entry 0.
    for (uint8_t v : {1, 2, 3, 0x44, 0x85, 0xFF, 7, 8, 9}) m.outp(0x3C9, v);  // 254, 255, then 0
    EXPECT_EQ(m.vga().dac().entry(254), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(m.vga().dac().entry(255), (std::array<uint8_t, 3>{4, 5, 63}));
    EXPECT_EQ(m.vga().dac().entry(0), (std::array<uint8_t, 3>{7, 8, 9}));
    m.outp(0x3C7, 255);
    std::vector<uint8_t> read;
    for (int i = 0; i < 6; ++i) read.push_back(m.inp(0x3C9));
    EXPECT_EQ(read, (std::vector<uint8_t>{4, 5, 63, 7, 8, 9}));
}

// Where a host write lands in the planes.
struct WriteCase {
    const char* name;
    uint8_t memory_mode;
    uint8_t map_mask;
    uint16_t segment;
    uint16_t offset;
    uint16_t plane_offset;
    uint8_t planes;  // which planes take the byte
};

class VgaHostWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(VgaHostWrites, LandWhereTheAddressingModeSends) {
    const WriteCase& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // The B800h window belongs to text mode and A000h to mode 13h, so the segment decides the
    // mode. The mode set comes first because it would overwrite the two sequencer registers
    // written below.
    pc::bios_set_video_mode(m, c.segment == 0xB800 ? 0x03 : 0x13);
    test::sequencer(m, 0x04, c.memory_mode);
    test::sequencer(m, 0x02, c.map_mask);
    m.memory().write8(pc::FarPtr(c.segment, c.offset), 0xA5);
    for (int p = 0; p < 4; ++p) {
        const bool taken = ((c.planes >> p) & 1) != 0;
        // Checked both ways: a plane that should not take the byte must not hold it, so a store
        // that spills over fails too.
        EXPECT_EQ(m.vga().memory().plane_byte(p, c.plane_offset) == 0xA5, taken) << "plane " << p;
    }
}

// In chain 4 the low two address bits pick the plane: 5 goes to plane 1 at offset 4, and with mask
// 0Dh, which shuts plane 1, nowhere. In odd/even mode bit 0 picks it: 11h goes to plane 1 at
// offset 10h.
INSTANTIATE_TEST_SUITE_P(Addressing, VgaHostWrites,
                         testing::Values(WriteCase{"chain4", 0x0E, 0x0F, 0xA000, 0x0005, 0x0004, 0x02},
                                         WriteCase{"chain4_masked", 0x0E, 0x0D, 0xA000, 0x0005, 0x0004, 0x00},
                                         WriteCase{"unchained", 0x06, 0x05, 0xA000, 0x1234, 0x1234, 0x05},
                                         WriteCase{"odd_even_attribute", 0x02, 0x03, 0xB800, 0x0011, 0x0010, 0x02},
                                         WriteCase{"odd_even_character", 0x02, 0x03, 0xB800, 0x0010, 0x0010, 0x01}),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// A batch of stores reaches the planes as its stores one at a time do, in
// the unchained mode under a part of the planes and all four, in mode 13h,
// and while the x-ray watches.
TEST(VgaHostWrites, BatchesLandAsTheirStoresOneAtATime) {
    struct Setting {
        uint8_t memory_mode;
        uint8_t map_mask;
        bool watched;
    };
    // The offsets are out of order and include the last one, FFFFh. The run at FFF0h covers that
    // one again, so the stores must come before the fills on both machines for the results to
    // agree.
    const std::vector<uint16_t> offsets{3, 4, 0x1000, 0xFFFF, 2};
    const std::vector<pc::Memory::Run> runs{{10, 1}, {20, 3}, {40, 7}, {100, 66}, {0xFFF0, 16}, {300, 0}};
    for (const Setting& setting : {Setting{0x06, 0x06, false}, Setting{0x06, 0x0F, false}, Setting{0x0E, 0x0F, false},
                                   Setting{0x06, 0x0F, true}}) {
        std::array<test::TestMachine, 2> machines;
        for (test::TestMachine& t : machines) {
            pc::bios_set_video_mode(t.machine, 0x13);
            test::sequencer(t.machine, 0x04, setting.memory_mode);
            test::sequencer(t.machine, 0x02, setting.map_mask);
            t.machine.vga().set_watched(setting.watched);
        }
        machines[0].machine.memory().store_each(0xA000, offsets, 0x5A);
        machines[0].machine.memory().fill_each(0xA000, runs, 0xC3);
        pc::Memory& one_by_one = machines[1].machine.memory();
        for (uint16_t offset : offsets) one_by_one.write8(pc::FarPtr(0xA000, offset), 0x5A);
        for (const pc::Memory::Run& run : runs) one_by_one.fill(pc::FarPtr(0xA000, run.offset), 0xC3, run.count);
        EXPECT_TRUE(machines[0].machine.vga().memory().cells() == machines[1].machine.vga().memory().cells())
            << "memory mode " << int{setting.memory_mode} << ", map mask " << int{setting.map_mask};
        if (setting.watched) {
            std::array<pc::VgaWatch, 2> watches;
            for (size_t i = 0; i < 2; ++i) machines[i].machine.vga().take_watch(watches[i]);
            EXPECT_TRUE(watches[0].planes == watches[1].planes);
        }
    }
}

TEST(VgaHostWrites, WriteMode1CopiesTheLatchesAndTheBitMaskKeepsUnmaskedBits) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    test::unchain(m);
    for (int p = 0; p < 4; ++p) {
        test::sequencer(m, 0x02, static_cast<uint8_t>(1 << p));
        m.memory().write8(pc::FarPtr(0xA000, 10), static_cast<uint8_t>(0x10 + p));
    }
    test::sequencer(m, 0x02, 0x0F);
    m.outpw(0x3CE, 0x4105);  // write mode 1
    // Read for its side effect: it loads the latches with the four planes' bytes, which write mode
    // 1 then stores whatever byte the host writes.
    m.memory().read8(pc::FarPtr(0xA000, 10));
    m.memory().write8(pc::FarPtr(0xA000, 20), 0);
    m.outpw(0x3CE, 0x4005);
    m.outpw(0x3CE, 0x0F08);  // bit mask: the low four bits only
    m.memory().read8(pc::FarPtr(0xA000, 20));
    // The low four bits come from FFh and the high four from the latches, so 10h to 13h all become
    // 1Fh. Had the copy above failed, the cleared cell would give 0Fh.
    m.memory().write8(pc::FarPtr(0xA000, 20), 0xFF);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga().memory().plane_byte(p, 20), 0x1F) << p;
}

TEST(VgaText, Mode03hDrawsCharactersWithTheFontAndTheStandardColours) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x03);
    m.memory().write16(pc::FarPtr(0xB800, (2 * 80 + 1) * 2), 0x1E41);  // yellow 'A' on blue at row 2, column 1
    m.memory().write16(pc::FarPtr(0xB800, (2 * 80 + 2) * 2), 0x07C4);  // a box line, continued in the ninth column
    const pc::Frame f = m.vga().picture();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    const Rgb yellow{255, 255, 85}, blue{0, 0, 170}, grey{170, 170, 170}, black{0, 0, 0};
    for (int row = 0; row < 16; ++row) {
        const uint8_t bits = pc::rom_fonts::font_8x16[0x41 * 16 + row];
        for (int col = 0; col < 9; ++col) {
            // The ninth dot is background for 'A', and testing col first keeps the shift count
            // from going negative. Line characters such as C4h repeat their eighth dot there,
            // which is why bit 0 decides the colour below.
            const bool set = col < 8 && ((bits >> (7 - col)) & 1) != 0;
            EXPECT_EQ(pixel(f, 9 + col, 32 + row), set ? yellow : blue) << row << "," << col;
        }
        const uint8_t line = pc::rom_fonts::font_8x16[0xC4 * 16 + row];
        EXPECT_EQ(pixel(f, 18 + 8, 32 + row), (line & 1) != 0 ? grey : black) << row;
    }
}

TEST(VideoBios, FontAddressesPointIntoTheRomInCodeOrder) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const pc::BiosFontInfo f14 = pc::bios_get_font(m, 0x02);
    const pc::BiosFontInfo f8 = pc::bios_get_font(m, 0x03);
    EXPECT_EQ(f14.glyphs.segment(), 0xC000);
    EXPECT_EQ(f14.bytes_per_char, 16);  // the font now on screen: text mode's
    EXPECT_EQ(f14.last_row, 24);
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(m.memory().read8(f14.glyphs + (0xC9 * 14 + row)), pc::rom_fonts::font_8x14[0xC9 * 14 + row]);
    }
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(m.memory().read8(f8.glyphs + ('Z' * 8 + row)), pc::rom_fonts::font_8x8['Z' * 8 + row]);
    }
    // A store to the ROM has no effect, so the read that follows must still give the table's byte.
    m.memory().write8(f8.glyphs + 'Z' * 8, 0x5A);  // ROM
    EXPECT_EQ(m.memory().read8(f8.glyphs + 'Z' * 8), pc::rom_fonts::font_8x8['Z' * 8]);
    EXPECT_TRUE(pc::bios_get_font(m, 0x42).glyphs.is_null());
}

TEST(VideoBios, AModeSetClearsMemoryAndLoadsTheModesColours) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::bios_set_video_mode(m, 0x13);
    // Memory and colour 0 are dirtied first, so that the second set of the same mode cannot pass
    // by finding them already zero.
    m.memory().fill(pc::FarPtr(0xA000, 0), 0x77, 64000);
    test::set_dac(m, 0, 63, 63, 63);
    pc::bios_set_video_mode(m, 0x13);
    EXPECT_EQ(m.memory().read8(pc::FarPtr(0xA000, 12345)), 0);
    EXPECT_EQ(m.vga().dac().entry(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(m.vga().dac().entry(15), (std::array<uint8_t, 3>{63, 63, 63}));
    pc::bios_set_video_mode(m, 0x03);
    // Text memory is cleared to blanks, not to zero: 20h is a space in the character byte and 07h
    // is grey on black in the attribute.
    EXPECT_EQ(m.memory().read16(pc::FarPtr(0xB800, 1998)), 0x0720);
    EXPECT_EQ(m.vga().dac().entry(0x14), (std::array<uint8_t, 3>{42, 21, 0}));  // brown
    EXPECT_EQ(m.memory().read8(pc::bios_data_area::at(pc::bios_data_area::video_mode)), 0x03);
}

}  // namespace
