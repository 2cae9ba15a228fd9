/*
 * Checks the palette code against an emulated VGA, mostly through the trace of port accesses it
 * causes. The small helpers turn a trace into something comparable: the writes to one port, whole
 * palettes cut from the data port's values, or the steps of a range fade split at the retrace.
 * Tracing has to be on before the call under test, and it is cleared between calls so that their
 * accesses don't mix. The remaining tests look at the DAC contents, the picture size and the
 * machine clock directly.
 */
#include "picture/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/vga/vga.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

using korvax::Palette;
using pc::IoAccess;
using pc::IoDirection;

constexpr int64_t ms = pc::ps_per_ms;

std::vector<IoAccess> writes_to(const std::vector<IoAccess>& trace, uint16_t port) {
    std::vector<IoAccess> out;
    for (const IoAccess& a : trace) {
        if (a.port == port && a.direction == IoDirection::write) out.push_back(a);
    }
    return out;
}

// The values stay within the DAC's six bits, and neighbours differ, so a shifted or swapped
// component shows up. Examples: component 3 is 21, component 29 is 203 % 64 = 11.
Palette ramp() {
    Palette p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7) % 64);
    return p;
}

// A range to pass to the DAC functions and how many entries they should touch; 0 means the range
// is refused or empty.
struct RangeCase {
    int16_t first;
    int16_t count;
    int entries_written;
};

class DacRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(DacRanges, WriteOnlyWhatFitsTheTableEachEntryWithInterruptsMasked) {
    const RangeCase& c = GetParam();
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const Palette p = ramp();
    m.set_io_trace(true);
    korvax::dac_write_range(m, c.first, c.count, p);
    const auto& trace = m.io_trace();
    // An entry costs four writes, its index to 3C8h and three components to 3C9h. The exact size
    // also shows that nothing else was accessed.
    ASSERT_EQ(trace.size(), static_cast<size_t>(c.entries_written) * 4);
    for (size_t i = 0; i < trace.size(); i += 4) {
        const int e = c.first + static_cast<int>(i / 4);
        EXPECT_EQ(trace[i], (IoAccess{0x3C8, 8, IoDirection::write, static_cast<uint16_t>(e), false}));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(trace[i + 1 + k],
                      (IoAccess{0x3C9, 8, IoDirection::write, p[static_cast<size_t>(e * 3 + k)], false}));
        }
    }
    // The trace shows interrupts off during the writes; they have to be on again once the call
    // returns.
    EXPECT_TRUE(m.interrupts_enabled());

    Palette back{};
    m.clear_io_trace();
    korvax::dac_read_range(m, c.first, c.count, back);
    // Reading sets the index through 3C7h once per entry, so these writes count the entries read.
    EXPECT_EQ(writes_to(m.io_trace(), 0x3C7).size(), static_cast<size_t>(c.entries_written));
    for (int e = 0; e < c.entries_written; ++e) {
        const size_t at = static_cast<size_t>((c.first + e) * 3);
        EXPECT_EQ(back[at + 2], p[at + 2]);
    }
    m.clear_io_trace();
    korvax::dac_black_range(m, c.first, c.count);
    EXPECT_EQ(writes_to(m.io_trace(), 0x3C9).size(), static_cast<size_t>(c.entries_written) * 3);
}

// A range that runs over the end is dropped whole, not shortened: 250 + 10 = 260 writes nothing,
// while 255 + 1 = 256 just fits. A negative start and a count of 0 write nothing either.
INSTANTIATE_TEST_SUITE_P(Palette, DacRanges,
                         testing::Values(RangeCase{250, 10, 0}, RangeCase{0, 256, 256}, RangeCase{17, 0, 0},
                                         RangeCase{-1, 5, 0}, RangeCase{257, 0, 0}, RangeCase{256, 0, 0},
                                         RangeCase{255, 1, 1}, RangeCase{100, 3, 3}));

TEST(Palette, WholePaletteWritesAndSetEntryLeaveInterruptsOn) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.set_io_trace(true);
    korvax::dac_write_all(m, ramp());
    // Index and components are wider than the DAC takes: 107h selects entry 7, and 140h is cut to
    // 40h on its way to the port.
    korvax::dac_set_entry(m, 0x107, 0x140, 0x21, 0x3F);
    const auto& trace = m.io_trace();
    ASSERT_EQ(trace.size(), 256u * 4 + 4);
    for (const IoAccess& a : trace) EXPECT_TRUE(a.interrupts_enabled);
    // The first 1024 accesses belong to the whole palette, so this one is the index write of
    // dac_set_entry.
    EXPECT_EQ(trace[256 * 4].value, 0x07);
    EXPECT_EQ(m.vga().dac().entry(7), (std::array<uint8_t, 3>{0, 0x21, 0x3F}));  // 40h: low six bits 0
    Palette back{};
    korvax::dac_read_all(m, back);
    EXPECT_EQ(back[3 * 7 + 1], 0x21);
    EXPECT_EQ(back[3 * 200], ramp()[3 * 200]);
}

// The DAC contents after each of the 64 whole-palette writes of a fade.
std::vector<Palette> whole_palette_writes(const std::vector<IoAccess>& trace) {
    std::vector<Palette> steps;
    const auto data = writes_to(trace, 0x3C9);
    // Cuts the data stream into blocks of 256 * 3 values. Index writes are ignored, so the result
    // is right only if the traced code writes whole palettes from entry 0; an incomplete block at
    // the end is dropped.
    for (size_t i = 0; i + 768 <= data.size(); i += 768) {
        Palette p{};
        for (size_t k = 0; k < 768; ++k) p[k] = static_cast<uint8_t>(data[i + k].value);
        steps.push_back(p);
    }
    return steps;
}

TEST(PaletteFades, FadeInRisesOneUnitAStepAndReachesA63TargetAtStep63) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    Palette target;
    target.fill(63);
    // One component with a low target shows that it stops at 10 while the others go on to 63.
    target[5] = 10;
    m.set_io_trace(true);
    const int64_t start = m.now_ps();
    korvax::palette_fade_in(m, target, 2);
    const auto steps = whole_palette_writes(m.io_trace());
    ASSERT_EQ(steps.size(), 64u);
    EXPECT_EQ(steps[0][0], 1);
    EXPECT_EQ(steps[9][5], 10);
    EXPECT_EQ(steps[20][5], 10);
    EXPECT_EQ(steps[61][0], 62);
    EXPECT_EQ(steps[62], target);  // step 63
    EXPECT_EQ(steps[63], target);
    // 64 steps of two retraces: 128 refreshes of 70 Hz.
    EXPECT_NEAR(static_cast<double>(m.now_ps() - start) / pc::ps_per_second, 128 / 70.086, 1.0 / 70);

    // With a black target nothing may rise, not even in the first step.
    m.clear_io_trace();
    korvax::palette_fade_in(m, Palette{}, 1);
    for (const Palette& p : whole_palette_writes(m.io_trace())) EXPECT_EQ(p, Palette{});
}

TEST(PaletteFades, FadeOutFallsFromTheDacToBlack) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::dac_write_all(m, ramp());
    m.set_io_trace(true);
    korvax::palette_fade_out(m, 1);
    auto steps = whole_palette_writes(m.io_trace());
    ASSERT_EQ(steps.size(), 64u);
    // Component 3 of the ramp is 21, so the first write shows 20: the fade starts from what the
    // DAC holds.
    EXPECT_EQ(steps[0][3], ramp()[3] - 1);
    EXPECT_EQ(steps[63], Palette{});

    m.clear_io_trace();
    korvax::palette_fade_out(m, 1);  // already black: 64 writes of black
    steps = whole_palette_writes(m.io_trace());
    ASSERT_EQ(steps.size(), 64u);
    for (const Palette& p : steps) EXPECT_EQ(p, Palette{});
}

// One step of a range fade as the trace shows it: the values written after each retrace.
struct RangeStep {
    std::vector<uint8_t> first_half;
    std::vector<uint8_t> second_half;
    // Stays true only while the step's data writes come with interrupts off.
    bool masked = true;
    // True if the last status read before the index write, and before each data write of the
    // second half, had the retrace bit set.
    bool after_retrace_starts = true;
};

// Rebuilds the steps from the order of accesses. An index write to 3C8h opens a step, and its data
// goes to the first half until a status read shows a new retrace; the rest goes to the second
// half. This relies on one index write per step, with the DAC advancing the index itself.
std::vector<RangeStep> range_steps(const std::vector<IoAccess>& trace) {
    std::vector<RangeStep> steps;
    int half = -1;
    uint8_t previous_status = 0;
    for (const IoAccess& a : trace) {
        if (a.port == 0x3DA) {
            // Only a change of bit 3 from 0 to 1 counts as the next retrace. Later reads within
            // the retrace that opened the step must not move data to the second half.
            if (half == 0 && (a.value & 8) != 0 && (previous_status & 8) == 0) half = 1;
            previous_status = static_cast<uint8_t>(a.value);
            continue;
        }
        if (a.port == 0x3C8) {
            steps.emplace_back();
            steps.back().after_retrace_starts = (previous_status & 8) != 0;
            half = 0;
        } else if (a.port == 0x3C9 && !steps.empty()) {
            (half == 0 ? steps.back().first_half : steps.back().second_half).push_back(static_cast<uint8_t>(a.value));
            steps.back().masked = steps.back().masked && !a.interrupts_enabled;
            if (half == 1) steps.back().after_retrace_starts &= (previous_status & 8) != 0;
        }
    }
    return steps;
}

TEST(PaletteFades, TheRangeFadeWritesEachHalfAfterItsOwnRetraceAndAllArriveTogether) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    Palette target{};
    target[0] = 63;        // entry 0 red
    target[1] = 1;         // entry 0 green
    target[3 * 200] = 40;  // entry 200 red
    m.set_io_trace(true);
    const int64_t start = m.now_ps();
    korvax::dac_fade_in_range(m, 0, 256, target);
    const auto steps = range_steps(m.io_trace());
    ASSERT_EQ(steps.size(), 64u);
    for (const RangeStep& s : steps) {
        ASSERT_EQ(s.first_half.size(), 128u * 3);
        ASSERT_EQ(s.second_half.size(), 128u * 3);
        EXPECT_TRUE(s.masked);
        EXPECT_TRUE(s.after_retrace_starts);
    }
    // The values checked below follow max(0, target - (63 - step)), so low targets start late and
    // all finish at step 63. For target 40, step 23 gives 0 and step 24 gives 1.
    EXPECT_EQ(steps[0].first_half[0], 0);  // 63 starts rising at step 1
    EXPECT_EQ(steps[1].first_half[0], 1);
    EXPECT_EQ(steps[62].first_half[1], 0);  // 1 rises only at step 63
    EXPECT_EQ(steps[63].first_half[1], 1);
    EXPECT_EQ(steps[63].first_half[0], 63);
    // The second half starts at entry 128, so red of entry 200 is at 72 * 3 = 216.
    EXPECT_EQ(steps[23].second_half[(200 - 128) * 3], 0);
    EXPECT_EQ(steps[24].second_half[(200 - 128) * 3], 1);
    EXPECT_EQ(steps[63].second_half[(200 - 128) * 3], 40);
    EXPECT_EQ(steps[63].first_half[2], 0);  // a 0 target stays 0
    EXPECT_EQ(m.vga().dac().entry(200), (std::array<uint8_t, 3>{40, 0, 0}));
    EXPECT_NEAR(static_cast<double>(m.now_ps() - start) / pc::ps_per_second, 128 / 70.086, 1.0 / 70);
}

TEST(PaletteFades, TheRangeFadeOutReadsAllEntriesAndDarkensOnlyItsRange) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::dac_write_all(m, ramp());
    m.set_io_trace(true);
    korvax::dac_fade_out_range(m, 10, 20);
    EXPECT_EQ(writes_to(m.io_trace(), 0x3C7).size(), 256u);
    const auto steps = range_steps(m.io_trace());
    ASSERT_EQ(steps.size(), 64u);
    EXPECT_EQ(steps[0].first_half.size(), 5u * 3);  // entries 10-14: (10 + 20) / 2 = 15
    // The split comes from first and count together, not from the middle of the range, so the
    // halves are unequal: entries 10 to 14, then 15 to 29.
    EXPECT_EQ(steps[0].second_half.size(), 15u * 3);
    for (int e = 10; e < 30; ++e)
        EXPECT_EQ(m.vga().dac().entry(static_cast<uint8_t>(e)), (std::array<uint8_t, 3>{0, 0, 0}));
    const Palette p = ramp();
    // The neighbours on both sides keep their ramp values, 54 and 11, which black could not be
    // mistaken for.
    EXPECT_EQ(m.vga().dac().entry(30)[0], p[90]);
    EXPECT_EQ(m.vga().dac().entry(9)[2], p[29]);
}

TEST(PaletteFades, ARangeFadeOutsideTheTableWritesNothing) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.set_io_trace(true);
    korvax::dac_fade_in_range(m, 250, 10, ramp());
    korvax::dac_fade_out_range(m, -4, 8);
    EXPECT_TRUE(writes_to(m.io_trace(), 0x3C9).empty());
}

TEST(Retrace, AWaitCalledInsideARetraceWaitsForTheNextOne) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::vga13_set_mode(m);
    korvax::vga_wait_retrace(m);
    const int64_t first = m.now_ps();
    EXPECT_NE(m.bus().read8(0x3DA) & 0x08, 0);  // a look, not a poll
    korvax::vga_wait_retrace(m);
    // A frame is 800 * 449 pixel clocks at 25.175 MHz, about 14.27 ms. A wait that returned at
    // once inside the current retrace would give a difference near 0.
    const double period_ps = 800 * 449 * 1e12 / 25.175e6;
    EXPECT_NEAR(static_cast<double>(m.now_ps() - first), period_ps, 1.0);
    EXPECT_NE(m.bus().read8(0x3DA) & 0x08, 0);  // a look, not a poll
}

TEST(Retrace, TheBiosModeSwitchesGiveMode13hAndText) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::vga13_set_mode(m);
    EXPECT_EQ(m.vga().picture().width, 320);
    EXPECT_EQ(m.vga().picture().height, 200);
    korvax::text_set_mode(m);
    EXPECT_EQ(m.vga().picture().width, 720);
    EXPECT_EQ(m.vga().picture().height, 400);
    // Lets the machine run for more than one 70 Hz frame in text mode after the switch.
    m.wait_until(m.now_ps() + 20 * ms);
}

}  // namespace
