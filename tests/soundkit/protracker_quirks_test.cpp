// ProTracker's own behaviour, judged by the quirk modules: most play the
// tested effects on one side and ProTracker's recording of them on the
// other; three are judged by what they are meant to sound like. Each is
// converted with hard Amiga panning and played through the loader and kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/side_difference.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {

const std::filesystem::path quirk_dir = std::filesystem::path(KORVAX_TESTDATA) / "protracker";

struct TraceLine {
    int order, row, tick, channel, instrument, period, volume, balance;
};

struct Played {
    std::vector<int16_t> audio;
    std::vector<TraceLine> trace;

    // Channel 0 on tick `tick` of every row, in the order played.
    std::vector<TraceLine> channel0_at_tick(int tick) const {
        std::vector<TraceLine> lines;
        std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                     [tick](const TraceLine& l) { return l.channel == 0 && l.tick == tick; });
        return lines;
    }
    // The loudest sample of the left side between two times.
    int peak_left(double from_s, double to_s) const {
        int peak = 0;
        for (size_t f = static_cast<size_t>(from_s * 44100);
             f < static_cast<size_t>(to_s * 44100) && 2 * f < audio.size(); ++f) {
            peak = std::max(peak, std::abs(static_cast<int>(audio[2 * f])));
        }
        return peak;
    }
};

Played play_once(const std::string& name) {
    std::ifstream in(quirk_dir / name, std::ios::binary);
    const std::vector<uint8_t> mod{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // On the 3579364 Hz clock that other players give a module, on which the recordings were judged.
    const auto converted = korvax::mod_convert::convert(
        mod, {.panning = korvax::mod_convert::Panning::hard, .clock = soundkit::Clock::pc});
    EXPECT_TRUE(converted.ok) << converted.error;
    const auto result = korvax::module_render::render(converted.module, {.trace = true});
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.came_round);
    Played played{result.audio, {}};
    std::istringstream lines(result.trace);
    TraceLine l;
    while (lines >> l.order >> l.row >> l.tick >> l.channel >> l.instrument >> l.period >> l.volume >> l.balance) {
        played.trace.push_back(l);
    }
    return played;
}

#define SKIP_WITHOUT_MODULES() \
    if (!std::filesystem::exists(quirk_dir)) GTEST_SKIP() << "no quirk modules at " << quirk_dir

class SideBySide : public testing::TestWithParam<const char*> {};

TEST_P(SideBySide, PlaysLikeProTrackersRecording) {
    SKIP_WITHOUT_MODULES();
    const std::vector<int16_t> audio = play_once(GetParam()).audio;
    ASSERT_GT(audio.size(), 44100u);
    const double score = test::side_difference(audio);
    RecordProperty("score", std::to_string(score));
    EXPECT_LT(score, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Modules, SideBySide,
                         testing::Values("ArpWraparound.mod", "PatternJump.mod", "TempoChange.mod", "VibratoReset.mod",
                                         "finetune.mod", "ptoffset.mod", "PatternDelaysRetrig.mod"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// Its right side was recorded from another player, which takes a tempo
// change at once where ProTracker waits a tick (the TempoChange and
// VibratoReset recordings) and runs on the Amiga's PAL clock rather than the
// kit's 3579364 Hz: the sides drift apart by the time the rows in question
// come. So the rows are checked: the pattern delay on the break's row makes
// ProTracker skip the break's target row.
TEST(ProTrackerQuirks, DelayBreakSkipsTheBreaksTargetRow) {
    SKIP_WITHOUT_MODULES();
    std::vector<std::pair<int, int>> rows;
    for (const TraceLine& l : play_once("DelayBreak.mod").channel0_at_tick(0)) rows.emplace_back(l.order, l.row);
    // Row 1 plays three times (EE2), then row 0 of the next pattern is passed over.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 2}, {1, 3}};
    EXPECT_EQ(rows, expected);
}

// "Two noise bursts, then the word success": the break does not reset the loop counter.
TEST(ProTrackerQuirks, PatLoopBreakKeepsTheLoopCounter) {
    SKIP_WITHOUT_MODULES();
    const Played played = play_once("PatLoop-Break.mod");
    std::vector<int> rows;
    for (const TraceLine& l : played.channel0_at_tick(0)) rows.push_back(l.order * 100 + l.row);
    const std::vector<int> start = {0, 1, 2, 3, 100, 4, 5, 0, 1, 2, 3, 100, 4, 5, 6, 7, 8};
    ASSERT_GE(rows.size(), start.size());
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(rows.back(), 34);
    EXPECT_GT(played.peak_left(0.2, 0.35), 1000);  // the first burst
    EXPECT_EQ(played.peak_left(0.45, 0.95), 0);
    EXPECT_GT(played.peak_left(1.0, 1.15), 1000);  // the second
    EXPECT_EQ(played.peak_left(1.3, 1.85), 0);
    EXPECT_GT(played.peak_left(1.9, 2.5), 1000);  // the word
}

// A new note keeps the tone portamento's target; reaching it clears it.
TEST(ProTrackerQuirks, PortaTargetSurvivesANewNoteAndEndsWhenReached) {
    SKIP_WITHOUT_MODULES();
    std::vector<int> periods;
    for (const TraceLine& l : play_once("PortaTarget.mod").channel0_at_tick(5)) periods.push_back(l.period);
    ASSERT_GE(periods.size(), 24u);
    const std::vector<int> expected = {428, 388, 348, 428, 388, 348, 308, 268, 228, 214, 214, 214,
                                       374, 374, 374, 374, 428, 268, 214, 428, 428, 428, 428, 428};
    EXPECT_EQ(std::vector<int>(periods.begin(), periods.begin() + 24), expected);
}

// An instrument without a note takes its volume at once; its sample (here an
// empty one) takes over only when the playing loop comes to its end.
TEST(ProTrackerQuirks, PTInstrSwapChangesTheSampleAtTheLoopsEnd) {
    SKIP_WITHOUT_MODULES();
    const Played played = play_once("PTInstrSwap.mod");
    const std::vector<TraceLine> rows = played.channel0_at_tick(0);
    ASSERT_GT(rows.size(), 12u);
    EXPECT_EQ(rows[5].volume, 16);
    EXPECT_EQ(rows[6].volume, 64);  // instrument 1 without a note
    EXPECT_EQ(rows[12].instrument, 3);
    EXPECT_GT(played.peak_left(1.45, 1.6), 1000);  // row 12's empty sample waits for the loop's end
    EXPECT_EQ(played.peak_left(2.6, 7.0), 0);      // which comes within one pass of the loop
}

}  // namespace
