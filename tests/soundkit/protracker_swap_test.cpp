// ProTracker's sample swapping and its neighbours, each in a module made
// for the case: an instrument number without a note takes the instrument's
// volume (and settings) at once, while the voice goes on with the old sample
// until its pass ends and then plays the new sample's loop; a voice whose
// sample ran out takes a new loop at once. Samples are steady levels, +100
// or -100, so that the left side's sign tells which one sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "soundkit/period.h"
#include "support/mod_builder.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {

using soundkit::Effect;
using soundkit::extended_parameter;
using soundkit::ExtendedEffect;
using test::ModCell;
using test::ModSample;

// At C-2 on the kit's clock a sample plays 8363 bytes a second; a row lasts 0.12 s.
constexpr uint32_t long_bytes = 8000;  // 0.96 s

ModSample level(int8_t value, uint32_t bytes, bool looped, uint8_t volume = 64) {
    return {.data = std::vector<int8_t>(bytes, value),
            .volume = volume,
            .loop_start = 0,
            .loop_length = looped ? bytes : 0};
}

struct Played {
    std::vector<int16_t> audio;
    std::vector<int> volumes;  // channel 0's volume on tick 0 of each row played
    std::vector<int> periods;  // and its period on the row's last tick

    // The mean of the left side over 10 ms from `at_s`.
    double left(double at_s) const {
        double sum = 0;
        const size_t first = static_cast<size_t>(at_s * 44100);
        for (size_t f = first; f < first + 441; ++f) sum += audio.at(2 * f);
        return sum / 441;
    }
};

Played play(const std::vector<ModSample>& samples, const std::vector<ModCell>& cells, int rows = 24) {
    test::Mod mod;
    mod.samples = samples;
    mod.patterns = {cells};
    mod.patterns[0].push_back({rows - 1, 3, "", 0, Effect::pattern_break, 0});
    const auto converted = korvax::mod_convert::convert(
        mod.bytes(), {.panning = korvax::mod_convert::Panning::hard, .clock = soundkit::Clock::pc});
    EXPECT_TRUE(converted.ok) << converted.error;
    const auto result = korvax::module_render::render(converted.module, {.trace = true});
    EXPECT_TRUE(result.ok) << result.error;
    Played played{result.audio, {}, {}};
    std::istringstream lines(result.trace);
    int order, row, tick, channel, instrument, period, volume, balance;
    while (lines >> order >> row >> tick >> channel >> instrument >> period >> volume >> balance) {
        if (channel != 0) continue;
        if (tick == 0) played.volumes.push_back(volume);
        if (tick == 5) played.periods.push_back(period);
    }
    return played;
}

// What the left side holds at a time: +1, -1 or 0 for silence.
struct Heard {
    double at_s;
    int sign;
};

struct SwapCase {
    const char* name;
    std::vector<ModSample> samples;
    std::vector<ModCell> cells;
    std::vector<Heard> heard;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class Swapping : public testing::TestWithParam<SwapCase> {};

TEST_P(Swapping, PlaysAsProTrackerDoes) {
    const SwapCase& c = GetParam();
    const Played played = play(c.samples, c.cells);
    for (const Heard& h : c.heard) {
        const double level = played.left(h.at_s);
        if (h.sign == 0) {
            EXPECT_EQ(level, 0) << "at " << h.at_s << " s";
        } else {
            EXPECT_GT(level * h.sign, 500) << "at " << h.at_s << " s";
        }
    }
}

const SwapCase swap_cases[] = {
    {"LoopedSampleSwapsAtItsLoopsEnd",
     {level(100, long_bytes, true), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "", 2}},
     {{0.5, +1}, {1.2, -1}}},
    {"OneShotSwapsAtItsEnd",
     {level(100, long_bytes, false), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "", 2}},
     {{0.5, +1}, {1.2, -1}}},
    // A sample without a loop loops nothing: the sound ends with the pass.
    {"SwapToAOneShotEndsTheSound",
     {level(100, long_bytes, true), level(-100, 400, false)},
     {{0, 0, "C-2", 1}, {1, 0, "", 2}},
     {{0.5, +1}, {1.2, 0}}},
    {"SwapToAnEmptySlotEndsTheSound",
     {level(100, long_bytes, true), {.data = {}, .volume = 64}},
     {{0, 0, "C-2", 1}, {1, 0, "", 2}},
     {{0.5, +1}, {1.2, 0}}},
    // Row 4 (0.48 s) swaps a voice whose one-shot ended at 0.1 s.
    {"SwapAfterTheSoundEndedStartsTheLoopAtOnce",
     {level(100, 800, false), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {4, 0, "", 2}},
     {{0.05, +1}, {0.3, 0}, {0.6, -1}}},
    // Swapped to the empty slot, the sound ends at the loop's end (0.96 s);
    // swapped back on row 10 (1.2 s), the loop starts again at once.
    {"SwapFromAnEmptySlotBackStartsAtOnce",
     {level(100, long_bytes, true), {.data = {}, .volume = 64}},
     {{0, 0, "C-2", 1}, {1, 0, "", 2}, {10, 0, "", 1}},
     {{0.5, +1}, {1.1, 0}, {1.3, +1}}},
    // After a note on an empty slot, each lone instrument starts at once: the
    // loop on row 2 (0.24 s), the one-shot on row 6 (0.72 s) over it.
    {"SwapAfterANoteOnAnEmptySlotStartsAtOnceOnEveryRow",
     {level(100, long_bytes, true), {.data = {}, .volume = 64}, level(-100, 400, false)},
     {{0, 0, "C-2", 2}, {2, 0, "", 1}, {6, 0, "", 3}},
     {{0.1, 0}, {0.3, +1}, {0.74, -1}, {0.85, 0}}},
    // With a retrigger beside it the instrument sounds at once.
    {"SwapWithARetriggerIsAtOnce",
     {level(100, long_bytes, true), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "", 2, Effect::extended, extended_parameter(ExtendedEffect::retrigger, 3)}},
     {{0.05, +1}, {0.2, -1}}},
    // A delayed note's instrument is taken on tick 0: it starts on its tick (3,
    // at 0.18 s); delayed past the row, its sample waits for the loop's end.
    {"InstrumentDelayStartsOnItsTick",
     {level(100, long_bytes, true), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "C-2", 2, Effect::extended, extended_parameter(ExtendedEffect::note_delay, 3)}},
     {{0.15, +1}, {0.22, -1}}},
    {"InstrumentDelayPastTheRowSwapsAtTheLoopsEnd",
     {level(100, long_bytes, true), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "C-2", 2, Effect::extended, extended_parameter(ExtendedEffect::note_delay, 7)}},
     {{0.5, +1}, {1.2, -1}}},
    // Under a tone portamento the new note's sample waits for the old loop's end too.
    {"ToneportamentoSwapsAtTheLoopsEnd",
     {level(100, long_bytes, true), level(-100, 400, true)},
     {{0, 0, "C-2", 1}, {1, 0, "D-2", 2, Effect::tone_portamento, 0x04}},
     {{0.5, +1}, {1.2, -1}}},
};

INSTANTIATE_TEST_SUITE_P(ProTracker, Swapping, testing::ValuesIn(swap_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The swapped-in instrument's volume counts from its row; its finetune does
// not change the pitch without a note, but a tone portamento beside it aims
// with the new finetune.
TEST(ProTrackerSwap, TakesTheVolumeAtOnceAndTheFinetuneOnlyWithANote) {
    ModSample swapped = level(-100, 400, true, 32);
    swapped.finetune = 5;
    const Played plain = play({level(100, long_bytes, true), swapped}, {{0, 0, "C-2", 1}, {1, 0, "", 2}});
    ASSERT_GE(plain.volumes.size(), 3u);
    EXPECT_EQ(plain.volumes[0], 64);
    EXPECT_EQ(plain.volumes[1], 32);
    EXPECT_EQ(plain.periods[2], 428);
    EXPECT_NEAR(plain.left(0.5), plain.left(0.05) / 2, 50);

    const Played porta = play({level(100, long_bytes, true), swapped},
                              {{0, 0, "C-2", 1}, {1, 0, "D-2", 2, Effect::tone_portamento, 0xFF}});
    ASSERT_GE(porta.periods.size(), 2u);
    EXPECT_EQ(porta.periods[1], soundkit::note_period(51, soundkit::finetune_rate(5)));  // D-2 at finetune 5
}

// A note delay longer than the row never sounds there; on the next row,
// without a note of its own, the channel takes the delayed note's period
// without starting its sample again, like an instant portamento.
TEST(ProTrackerSwap, ANoteDelayPastTheRowPlaysOnTheNextRowWithoutARestart) {
    const Played played =
        play({level(100, long_bytes, false)},
             {{0, 0, "C-2", 1}, {1, 0, "D-2", 1, Effect::extended, extended_parameter(ExtendedEffect::note_delay, 7)}});
    ASSERT_GE(played.periods.size(), 3u);
    EXPECT_EQ(played.periods[1], 428);
    EXPECT_EQ(played.periods[2], 381);
    // The 8000 bytes end at 0.88 s, sooner at D-2's pace; a restart would end them at 1.09 s.
    EXPECT_GT(played.left(0.8), 500);
    EXPECT_EQ(played.left(1.0), 0);
}

// A retrigger counts the ticks of each repetition of a delayed row from 0,
// and tick 0 beside a note is the note itself: E92 on a row played twice
// sounds on ticks 0, 2, 4 and then 2, 4.
TEST(ProTrackerSwap, RetriggerStartsAgainOnEachRepetitionOfADelayedRow) {
    const Played played = play({level(100, 160, false)},
                               {{0, 0, "C-2", 1, Effect::extended, extended_parameter(ExtendedEffect::retrigger, 2)},
                                {0, 1, "", 0, Effect::extended, extended_parameter(ExtendedEffect::pattern_delay, 1)}});
    int starts = 0;
    bool sounding = false;
    for (size_t f = 0; f < static_cast<size_t>(0.3 * 44100); ++f) {
        const bool now = played.audio[2 * f] > 1000;
        if (now && !sounding) ++starts;
        sounding = now;
    }
    EXPECT_EQ(starts, 5);
}

}  // namespace
