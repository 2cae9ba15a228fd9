// The quirk modules of a public ProTracker test collection, kept outside the
// project. Most play the tested effects on one side and ProTracker's
// recording of them on the other; three are judged by what they are meant to
// sound like. Each is converted with hard Amiga panning and played through
// the loader and kit; then all of them tick by tick against libxmp, where
// libxmp follows ProTracker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/libxmp_ticks.h"
#include "support/side_difference.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {

const std::filesystem::path quirk_dir = std::filesystem::path(KORVAX_TESTDATA) / "protracker";

std::vector<uint8_t> read_module(const std::string& name) {
    std::ifstream in(quirk_dir / name, std::ios::binary);
    EXPECT_TRUE(in) << "no module " << quirk_dir / name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

Played play_once(const std::vector<uint8_t>& mod, korvax::mod_convert::Panning panning) {
    // On the 3579364 Hz clock that other players give a module, on which the recordings were judged.
    const auto converted = korvax::mod_convert::convert(mod, {.panning = panning, .clock = soundkit::Clock::pc});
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
Played play_once(const std::string& name) { return play_once(read_module(name), korvax::mod_convert::Panning::hard); }

class SideBySide : public testing::TestWithParam<const char*> {};

TEST_P(SideBySide, PlaysLikeProTrackersRecording) {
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
TEST(ProTrackerModules, DelayBreakSkipsTheBreaksTargetRow) {
    std::vector<std::pair<int, int>> rows;
    for (const TraceLine& l : play_once("DelayBreak.mod").channel0_at_tick(0)) rows.emplace_back(l.order, l.row);
    // Row 1 plays three times (EE2), then row 0 of the next pattern is passed over.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 2}, {1, 3}};
    EXPECT_EQ(rows, expected);
}

// "Two noise bursts, then the word success": the break does not reset the loop counter.
TEST(ProTrackerModules, PatLoopBreakKeepsTheLoopCounter) {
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
TEST(ProTrackerModules, PortaTargetSurvivesANewNoteAndEndsWhenReached) {
    std::vector<int> periods;
    for (const TraceLine& l : play_once("PortaTarget.mod").channel0_at_tick(5)) periods.push_back(l.period);
    ASSERT_GE(periods.size(), 24u);
    const std::vector<int> expected = {428, 388, 348, 428, 388, 348, 308, 268, 228, 214, 214, 214,
                                       374, 374, 374, 374, 428, 268, 214, 428, 428, 428, 428, 428};
    EXPECT_EQ(std::vector<int>(periods.begin(), periods.begin() + 24), expected);
}

// An instrument without a note takes its volume at once; its sample (here an
// empty one) takes over only when the playing loop comes to its end.
TEST(ProTrackerModules, PTInstrSwapChangesTheSampleAtTheLoopsEnd) {
    const Played played = play_once("PTInstrSwap.mod");
    const std::vector<TraceLine> rows = played.channel0_at_tick(0);
    ASSERT_GT(rows.size(), 12u);
    EXPECT_EQ(rows[5].volume, 16);
    EXPECT_EQ(rows[6].volume, 64);  // instrument 1 without a note
    EXPECT_EQ(rows[12].instrument, 3);
    EXPECT_GT(played.peak_left(1.45, 1.6), 1000);  // row 12's empty sample waits for the loop's end
    EXPECT_EQ(played.peak_left(2.6, 7.0), 0);      // which comes within one pass of the loop
}

// What libxmp reports differently and why:
// - its volume is 0 once a voice's sample has ended, ours the channel's;
// - a sample too long for the format plays at half its rate from half its
//   bytes, at twice the period;
// - the modules' own quirks that libxmp does not follow: ArpWraparound's
//   wrap past B-3, PatternDelaysRetrig's fine slides on every repetition of
//   a delayed row, PTInstrSwap's empty instrument (libxmp silences the
//   channel at once), and PatLoop-Break, which libxmp ends after the second burst.
struct QuirkCase {
    const char* name;
    bool periods_differ = false;
};

void PrintTo(const QuirkCase& c, std::ostream* os) { *os << c.name; }

class AgainstLibxmp : public testing::TestWithParam<QuirkCase> {};

TEST_P(AgainstLibxmp, SameTicksWhereLibxmpFollowsProTracker) {
    const std::vector<uint8_t> mod = read_module(std::string(GetParam().name) + ".mod");
    const Played played = play_once(mod, korvax::mod_convert::Panning::soft);
    std::vector<test::FourChannelTick> a;
    for (const TraceLine& l : played.trace) {
        if (l.channel == 0) a.emplace_back();
        a.back().period[l.channel] = l.period;
        a.back().volume[l.channel] = l.volume;
        a.back().instrument[l.channel] = l.instrument;
    }
    const std::vector<test::FourChannelTick> b = test::libxmp_ticks(mod, static_cast<int>(a.size()));
    ASSERT_GT(b.size(), 10u);
    int period_differences = 0;
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        for (int i = 0; i < 4; ++i) {
            const int instrument_number = a[k].instrument[i];
            const size_t header = 20 + 30 * static_cast<size_t>(std::max(instrument_number - 1, 0));
            const bool halved = instrument_number > 0 && (mod[header + 22] << 8 | mod[header + 23]) * 2 > 65535;
            const int expected = halved ? 2 * b[k].period[i] : b[k].period[i];
            if (std::abs(a[k].period[i] - expected) > (halved ? 2 : 1)) ++period_differences;
            if (b[k].volume[i] != 0) {
                EXPECT_EQ(a[k].volume[i], b[k].volume[i]) << "tick " << k << " channel " << i;
            }
        }
    }
    EXPECT_EQ(period_differences != 0, GetParam().periods_differ);
}

const QuirkCase quirk_cases[] = {
    {"ArpWraparound", true},
    {"DelayBreak"},
    {"PTInstrSwap"},
    {"PatLoop-Break"},
    {"PatternDelaysRetrig", true},
    {"PatternJump"},
    {"PortaTarget"},
    {"TempoChange"},
    {"VibratoReset"},
    {"finetune"},
    {"ptoffset"},
};

INSTANTIATE_TEST_SUITE_P(Modules, AgainstLibxmp, testing::ValuesIn(quirk_cases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
