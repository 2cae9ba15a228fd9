// The player tick by tick against libxmp in its ProTracker mode, on tiny
// 4-channel modules converted by mod2dsmf: period, volume and instrument of
// every channel on every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "soundkit/player.h"
#include "support/dsmf_builder.h"
#include "support/libxmp_ticks.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"

namespace {
using soundkit::Effect;
using soundkit::extended_parameter;
using soundkit::ExtendedEffect;

using test::ModCell;

// Every call is dropped because the comparison reads the player's own channel state after each
// tick. What would reach a voice, such as sample starts and loops, is therefore not checked here.
class NoVoices final : public soundkit::VoiceSink {
public:
    void start(int, soundkit::VoiceGroup, const soundkit::SampleSpan&, const soundkit::SampleSpan&) override {}
    void set_loop(int, const soundkit::SampleSpan&) override {}
    void set_period(int, int32_t, uint32_t) override {}
    void set_volume(int, int) override {}
    void set_balance(int, uint8_t) override {}
    void stop(int) override {}
};

// One module and what to expect of it. A cell gives row, channel, note, instrument number, effect
// and parameter; an empty note string with instrument 0 leaves a cell that carries only its
// effect.
struct Case {
    const char* name;
    std::vector<ModCell> cells;
    // How long to compare, in blocks of six ticks: 4 means 24 ticks. Repeated rows use it up as
    // well, so PatternDelay needs 6: row 0, row 1 three times over under its delay of 2, then rows
    // 2 and 3.
    int rows = 4;
    // Rows where libxmp is known to part from ProTracker, and why.
    std::vector<int> libxmp_differs_on_rows = {};
    // Shown only when a row listed above turns out to agree, to tell the reader which difference
    // has gone.
    const char* reason = "";
};

// Instrument numbers in the cells count from 1 in the order of mod.samples. The three differ in
// volume (48, 64, 20) and finetune (0, 3, -2), so a wrong instrument tends to show in the volume
// or period as well. The second has no loop and is 8192 bytes long, which leaves room for the
// SampleOffset case: parameter 4 is 4 x 256 = 1024 bytes in.
test::Mod module_of(const Case& c) {
    test::Mod mod;
    test::ModSample looped{.data = test::square_wave(64, 16), .volume = 48, .loop_start = 0, .loop_length = 64};
    test::ModSample long_one{.data = test::square_wave(8192, 32), .finetune = 3, .volume = 64};
    test::ModSample quiet{
        .data = test::square_wave(64, 8), .finetune = -2, .volume = 20, .loop_start = 0, .loop_length = 64};
    mod.samples = {looped, long_one, quiet};
    mod.patterns = {c.cells};
    return mod;
}

using Tick = test::FourChannelTick;

// Runs the converted module through the player and takes one snapshot after each tick, so entry 0
// is the state that tick 0 of the first row leaves.
std::vector<Tick> ours(const std::vector<uint8_t>& mod, int ticks) {
    // The clock decides the rate written for each finetune. The periods on this one are still
    // ProTracker's own numbers, which the comparison with libxmp relies on.
    const auto converted = korvax::mod_convert::convert(mod, {.clock = soundkit::Clock::pc});
    // The machine and the voices are declared ahead of the player built on them, so they are
    // destroyed after it.
    test::TestMachine t;
    const pc::FarPtr module = test::place_module(t.machine, converted.module);
    NoVoices voices;
    soundkit::Player player(t.machine.memory(), voices);
    player.start(module);
    std::vector<Tick> out;
    for (int k = 0; k < ticks; ++k) {
        player.tick();
        Tick tick{};
        for (int i = 0; i < 4; ++i) {
            const soundkit::Channel& ch = player.channel(i);
            tick.period[i] = ch.voice_period;
            tick.volume[i] = ch.voice_volume;
            tick.instrument[i] = ch.instrument;
        }
        out.push_back(tick);
    }
    return out;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AgainstLibxmp : public testing::TestWithParam<Case> {};

// Both sides start from the same module bytes: ours goes through the converter and the player,
// while libxmp gets them unconverted. A mismatch can therefore come from the converter as well as
// from the player.
TEST_P(AgainstLibxmp, SamePeriodVolumeAndInstrumentEveryTick) {
    const Case& c = GetParam();
    const std::vector<uint8_t> mod = module_of(c).bytes();
    const int ticks = c.rows * 6;
    const std::vector<Tick> a = ours(mod, ticks);
    const std::vector<Tick> b = test::libxmp_ticks(mod, ticks);
    // Stops the test here on unequal lengths, since the loop below indexes both lists by the same
    // tick.
    ASSERT_EQ(b.size(), a.size());
    // Keeps which rows differed, expected or not, for the check after the loop.
    std::vector<bool> row_differs(static_cast<size_t>(c.rows), false);
    for (int k = 0; k < ticks; ++k) {
        const Tick& x = a[static_cast<size_t>(k)];
        const Tick& y = b[static_cast<size_t>(k)];
        // One channel out of step marks the whole tick as different. Volumes must match exactly
        // and periods to within 1; an instrument of 0 on libxmp's side matches whatever ours
        // holds.
        bool same = true;
        for (int i = 0; i < 4; ++i) {
            // libxmp's periods are exact fractions, ours whole numbers as ProTracker's.
            same = same && x.volume[i] == y.volume[i] && std::abs(x.period[i] - y.period[i]) <= 1 &&
                   (y.instrument[i] == 0 || x.instrument[i] == y.instrument[i]);
        }
        // A block of six ticks, not always the pattern's row. With SetSpeed, row 0 lasts 3 ticks
        // and row 1 lasts 8, so pattern row 2 begins at tick 11, reported as row 1 tick 5. The
        // numbers in libxmp_differs_on_rows count these blocks too.
        const int row = k / 6;
        if (!same) row_differs[static_cast<size_t>(row)] = true;
        const bool known = std::find(c.libxmp_differs_on_rows.begin(), c.libxmp_differs_on_rows.end(), row) !=
                           c.libxmp_differs_on_rows.end();
        // An EXPECT, so the loop goes on after a mismatch: every differing tick is reported and
        // row_differs is complete for the check below.
        EXPECT_TRUE(same || known) << "row " << row << " tick " << k % 6 << "\n  ours  " << test::describe(x)
                                   << "\n  libxmp" << test::describe(y);
    }
    // The exceptions are checked the other way round too: a listed row must differ on at least one
    // tick, or the test fails. Glissando lists 1 and 2, so both must differ while rows 0 and 3
    // must match on every tick. A listed row has to be below c.rows, as it indexes row_differs
    // directly.
    for (int row : c.libxmp_differs_on_rows) {
        EXPECT_TRUE(row_differs[static_cast<size_t>(row)]) << "libxmp now agrees on row " << row << ": " << c.reason;
    }
}

// The cases: one per effect and E-command, on channel 0 unless the effect needs company.
const Case cases[] = {
    {"Arpeggio",
     {{0, 0, "C-2", 1, Effect::arpeggio, 0x47},
      {1, 0, "", 0, Effect::arpeggio, 0x37},
      {2, 0, "A-3", 1, Effect::arpeggio, 0x21}}},
    {"PortamentoUp",
     {{0, 0, "C-2", 1, Effect::portamento_up, 4},
      {1, 0, "", 0, Effect::portamento_up, 0x10},
      {2, 0, "", 0, Effect::portamento_up, 0}}},
    {"PortamentoDown", {{0, 0, "C-2", 1, Effect::portamento_down, 4}, {1, 0, "", 0, Effect::portamento_down, 0x10}}},
    {"TonePortamento",
     {{0, 0, "C-2", 1},
      {1, 0, "G-2", 1, Effect::tone_portamento, 8},
      {2, 0, "", 0, Effect::tone_portamento, 0},
      {3, 0, "C-2", 0, Effect::tone_portamento, 0x20}}},
    {"Glissando",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::glissando, 1)},
      {1, 0, "G-2", 0, Effect::tone_portamento, 6},
      {2, 0, "", 0, Effect::tone_portamento, 0}},
     4,
     {1, 2},
     "ProTracker's glissando plays the first table note at or above the pitch; libxmp the one below"},
    {"Vibrato",
     {{0, 0, "C-2", 1, Effect::vibrato, 0x48},
      {1, 0, "", 0, Effect::vibrato, 0},
      {2, 0, "", 0, Effect::vibrato, 0x84},
      {3, 0, "", 0, Effect::arpeggio, 0}}},
    {"VibratoWaveforms",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::vibrato_waveform, 1)},
      {1, 0, "", 0, Effect::vibrato, 0x88},
      {2, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::vibrato_waveform, 2)},
      {3, 0, "", 0, Effect::vibrato, 0x88}},
     4,
     {1, 2},
     "ProTracker's ramp rises from 0 over the first half of the cycle, libxmp's falls from the top; and a row "
     "with an E command leaves the period as the last vibrato tick bent it, which libxmp resets"},
    {"TonePortamentoVolumeSlide",
     {{0, 0, "C-2", 1},
      {1, 0, "E-2", 0, Effect::tone_portamento, 4},
      {2, 0, "", 0, Effect::tone_portamento_volume_slide, 2},
      {3, 0, "", 0, Effect::tone_portamento_volume_slide, 0x30}}},
    {"VibratoVolumeSlide",
     {{0, 0, "C-2", 1, Effect::vibrato, 0x46},
      {1, 0, "", 0, Effect::vibrato_volume_slide, 3},
      {2, 0, "", 0, Effect::vibrato_volume_slide, 0x20}}},
    {"Tremolo",
     {{0, 0, "C-2", 1, Effect::tremolo, 0x48},
      {1, 0, "", 0, Effect::tremolo, 0},
      {2, 0, "", 0, Effect::tremolo, 0x8F},
      {3, 0, "", 0, Effect::arpeggio, 0}}},
    {"TremoloWaveforms",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::tremolo_waveform, 1)},
      {1, 0, "", 0, Effect::tremolo, 0x88},
      {2, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::tremolo_waveform, 2)},
      {3, 0, "", 0, Effect::tremolo, 0x88}},
     4,
     {1},
     "ProTracker's tremolo ramp rises from 0 and takes its direction from the vibrato's position; libxmp's falls"},
    {"SampleOffset",
     {{0, 0, "C-2", 2, Effect::sample_offset, 4},
      {1, 0, "C-2", 0, Effect::arpeggio, 0},
      {2, 0, "C-2", 2, Effect::sample_offset, 0}}},
    {"VolumeSlide",
     {{0, 0, "C-2", 1, Effect::volume_slide, 2},
      {1, 0, "", 0, Effect::volume_slide, 0x40},
      {2, 0, "", 0, Effect::volume_slide, 0xF0},
      {3, 0, "", 0, Effect::volume_slide, 0x0F}}},
    {"PositionJumpAndBreak", {{0, 0, "C-2", 1}, {1, 1, "D-2", 1, Effect::pattern_break, 2}, {3, 2, "E-2", 1}}},
    {"SetVolume",
     {{0, 0, "C-2", 1, Effect::set_volume, 0x20},
      {1, 0, "", 0, Effect::set_volume, 0x50},
      {2, 0, "D-2", 3, Effect::set_volume, 8}}},
    {"SetSpeed", {{0, 0, "C-2", 1, Effect::set_speed, 3}, {1, 0, "D-2", 1, Effect::set_speed, 8}, {2, 0, "E-2", 1}}},
    {"FineSlides",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::fine_portamento_up, 4)},
      {1, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::fine_portamento_up, 15)},
      {2, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::fine_portamento_down, 3)}}},
    {"Finetune",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::finetune, 7)},
      {1, 0, "C-2", 1},
      {2, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::finetune, 12)},
      {3, 0, "C-2", 0}}},
    {"PatternLoop",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::pattern_loop)},
      {1, 0, "D-2", 1, Effect::extended, extended_parameter(ExtendedEffect::pattern_loop, 2)},
      {2, 0, "E-2", 1}},
     6},
    {"Retrigger",
     {{0, 0, "C-2", 2, Effect::extended, extended_parameter(ExtendedEffect::retrigger, 2)},
      {1, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::retrigger, 3)}}},
    {"FineVolumeSlides",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_up, 8)},
      {1, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_down, 4)},
      {2, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_down, 15)}}},
    {"NoteCut",
     {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::note_cut, 2)},
      {1, 0, "D-2", 1, Effect::extended, extended_parameter(ExtendedEffect::note_cut)},
      {2, 0, "E-2", 1}}},
    {"NoteDelay",
     {{0, 0, "C-2", 1},
      {1, 0, "D-2", 3, Effect::extended, extended_parameter(ExtendedEffect::note_delay, 3)},
      {2, 0, "E-2", 0, Effect::extended, extended_parameter(ExtendedEffect::note_delay)}},
     4,
     {1},
     "ProTracker takes a delayed note's instrument and its volume on tick 0; libxmp waits for the note"},
    {"PatternDelay",
     {{0, 0, "C-2", 1, Effect::volume_slide, 1},
      {1, 0, "", 0, Effect::extended, extended_parameter(ExtendedEffect::pattern_delay, 2)},
      {1, 1, "D-2", 1, Effect::portamento_up, 2},
      {2, 0, "E-2", 1}},
     6},
    {"InstrumentWithoutNote", {{0, 0, "C-2", 1}, {1, 0, "", 3}, {2, 0, "", 1, Effect::volume_slide, 4}}},
};

// Each case's name becomes the last part of its test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Effects, AgainstLibxmp, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
