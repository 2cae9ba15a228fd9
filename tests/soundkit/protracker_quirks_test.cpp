// ProTracker's quirks, each on a module made for it: converted from the
// ProTracker format, played tick by tick, and judged by what ProTracker's
// replay routine does with the same rows (speed 6, finetune 0 unless set).
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "soundkit/player.h"
#include "support/dsmf_builder.h"
#include "support/mod_builder.h"
#include "support/recording_voices.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {

using soundkit::Effect;
using test::ModCell;

// What one tick left: where the song is, and what each voice was told.
struct Tick {
    int order, row, tick;
    std::array<int32_t, 4> period;
    std::array<int, 4> volume;
    std::array<int, 4> starts;  // voice starts so far
};

struct Song {
    std::vector<Tick> ticks;
    std::vector<test::RecordingVoices::Start> starts;

    // The order entry and row of every row read, in the order played.
    std::vector<std::pair<int, int>> rows() const {
        std::vector<std::pair<int, int>> out;
        for (const Tick& t : ticks) {
            if (t.tick == 0) out.emplace_back(t.order, t.row);
        }
        return out;
    }
    std::vector<int32_t> periods(int channel) const {
        std::vector<int32_t> out;
        for (const Tick& t : ticks) out.push_back(t.period[static_cast<size_t>(channel)]);
        return out;
    }
    std::vector<int> volumes(int channel) const {
        std::vector<int> out;
        for (const Tick& t : ticks) out.push_back(t.volume[static_cast<size_t>(channel)]);
        return out;
    }
    // The ticks at which the channel's voice was started.
    std::vector<int> start_ticks(int channel) const {
        std::vector<int> out;
        for (size_t k = 0; k < ticks.size(); ++k) {
            const int before = k == 0 ? 0 : ticks[k - 1].starts[static_cast<size_t>(channel)];
            if (ticks[k].starts[static_cast<size_t>(channel)] != before) out.push_back(static_cast<int>(k));
        }
        return out;
    }
};

// Sample 1 a looped square wave at volume 32; sample 2 a long one-shot at
// volume 64, for offsets; sample 3 empty, at volume 48.
test::Mod module_of(std::vector<ModCell> cells) {
    test::Mod mod;
    mod.samples = {
        {.data = test::square_wave(64, 16), .volume = 32, .loop_start = 0, .loop_length = 64},
        {.data = test::square_wave(8192, 32), .volume = 64},
        {.data = {}, .volume = 48},
    };
    mod.patterns = {std::move(cells)};
    return mod;
}

// Plays the module from its start until it comes round (or `most_ticks`), keeping every tick before that.
Song play(const test::Mod& mod, int most_ticks = 64 * 6) {
    // On the 3579364 Hz clock, where the kit's periods are ProTracker's own.
    const auto converted = korvax::mod_convert::convert(mod.bytes(), {.clock = soundkit::Clock::pc});
    EXPECT_TRUE(converted.ok) << converted.error;
    test::TestMachine t;
    test::RecordingVoices voices;
    soundkit::Player player(t.machine.memory(), voices);
    EXPECT_TRUE(player.start(test::place_module(t.machine, converted.module)));
    Song song;
    std::array<int, 4> starts{};
    for (int k = 0; k < most_ticks; ++k) {
        const size_t before = voices.starts.size();
        player.tick();
        if (player.looped()) break;
        for (size_t s = before; s < voices.starts.size(); ++s) ++starts[static_cast<size_t>(voices.starts[s].voice)];
        Tick tick{player.position().order, player.position().row, player.position().tick, {}, {}, starts};
        for (size_t i = 0; i < 4; ++i) {
            tick.period[i] = voices.voices[i].period;
            tick.volume[i] = voices.voices[i].volume;
        }
        song.ticks.push_back(tick);
    }
    song.starts = voices.starts;
    return song;
}

// A row of six ticks at one value, for the tables below.
template <typename T>
std::vector<T> six(T value) {
    return std::vector<T>(6, value);
}
template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> rows) {
    std::vector<T> out;
    for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// The first `n` values, or all there are.
template <typename T>
std::vector<T> first(const std::vector<T>& v, size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

// Channel 0's voice, tick by tick from the song's start.
struct VoiceCase {
    const char* name;
    std::vector<ModCell> cells;
    std::vector<int32_t> periods;
    std::vector<int> volumes;  // empty: not checked
};

void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }

class ProTrackerVoice : public testing::TestWithParam<VoiceCase> {};

TEST_P(ProTrackerVoice, TickByTick) {
    const VoiceCase& c = GetParam();
    const Song song = play(module_of(c.cells));
    EXPECT_EQ(first(song.periods(0), c.periods.size()), c.periods);
    if (!c.volumes.empty()) {
        EXPECT_EQ(first(song.volumes(0), c.volumes.size()), c.volumes);
    }
}

const VoiceCase voice_cases[] = {
    // Vibrato (speed 4, depth 15) and tremolo (speed 4, depth 4) bend ticks 1-5 only and step
    // only there: tick 0 of each row is the plain period and volume, and the next row goes on
    // from where the last tick left the position. The sine's second half bends the other way.
    {"VibratoAndTremoloRestOnTickZero",
     {{0, 0, "C-2", 1, Effect::vibrato, 0x4F},
      {1, 0, "", 0, Effect::vibrato, 0x00},
      {2, 0, "C-2", 1, Effect::tremolo, 0x44},
      {3, 0, "", 0, Effect::tremolo, 0x00}},
     joined<int32_t>({{428, 428, 439, 449, 455, 457}, {428, 455, 449, 439, 428, 417}, six(428), six(428)}),
     joined<int>({six(32), six(32), {32, 32, 38, 43, 46, 47}, {32, 46, 43, 38, 32, 26}})},
    // E5x on a note's row tunes that note; without a note it tunes the notes after it (and
    // leaves the sounding one alone), and a tone portamento's target is the tuned note.
    // C-2 is 428 at finetune 0, 407 at +7, 431 at -1, 419 at +3; A-2 at -1 is 256.
    {"FinetuneWithoutANoteTunesWhatFollows",
     {{0, 0, "C-2", 1, Effect::extended, 0x57},
      {1, 0, "C-2", 0},
      {2, 0, "", 0, Effect::extended, 0x5F},
      {3, 0, "C-2", 0},
      {4, 0, "A-2", 0},
      {5, 0, "", 0, Effect::extended, 0x53},
      {6, 0, "C-2", 0, Effect::tone_portamento, 0xFF}},
     joined<int32_t>({six(407), six(407), six(407), six(431), six(256), six(256), {256, 419, 419, 419, 419, 419}}),
     {}},
    // A plain note keeps the target the last 3xx with a note set (G-2, 285); reaching it
    // clears it, so that a 3xx after the next note does nothing.
    {"TonePortamentoKeepsItsTarget",
     {{0, 0, "C-2", 1},
      {1, 0, "G-2", 0, Effect::tone_portamento, 0x10},
      {2, 0, "C-2", 1},
      {3, 0, "", 0, Effect::tone_portamento, 0x30},
      {4, 0, "C-2", 1},
      {5, 0, "", 0, Effect::tone_portamento, 0x30}},
     joined<int32_t>(
         {six(428), {428, 412, 396, 380, 364, 348}, six(428), {428, 380, 332, 285, 285, 285}, six(428), six(428)}),
     {}},
    // The period table has a 0 after B-3 and the next finetune's table after that: from A-3
    // three steps up is 0 and four is C-1 at +1 (850); fifteen steps is B-1 at +1 (450).
    {"ArpeggioWrapsPastTheTableTop",
     {{0, 0, "A-3", 1, Effect::arpeggio, 0x34}, {1, 0, "", 0, Effect::arpeggio, 0xF1}},
     joined<int32_t>({{127, 0, 850, 127, 0, 850}, {127, 450, 120, 127, 450, 120}}),
     {}},
};

INSTANTIATE_TEST_SUITE_P(Quirk, ProTrackerVoice, testing::ValuesIn(voice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows in the order played, through breaks, jumps, loops and delays on one row.
struct FlowCase {
    const char* name;
    std::vector<std::vector<ModCell>> patterns;
    std::vector<uint8_t> orders;
    std::vector<std::pair<int, int>> rows;  // order entry and row, until the song comes round
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class ProTrackerFlow : public testing::TestWithParam<FlowCase> {};

TEST_P(ProTrackerFlow, RowOrder) {
    const FlowCase& c = GetParam();
    test::Mod mod = module_of({});
    mod.patterns = c.patterns;
    mod.orders = c.orders;
    EXPECT_EQ(play(mod).rows(), c.rows);
}

const FlowCase flow_cases[] = {
    // EE1 beside D02: the row plays twice, and the break, taken on the first pass, has moved
    // on to row 2 when the repetition ends: row 3 is the next one read.
    {"ADelayOnABreaksRowSkipsItsTarget",
     {{{0, 0, "C-2", 1}, {1, 1, "", 0, Effect::extended, 0xE1}, {1, 2, "", 0, Effect::pattern_break, 0x02}},
      {{0, 0, "C-2", 1}, {2, 0, "D-2", 1}, {3, 0, "E-2", 1}, {4, 1, "", 0, Effect::position_jump, 0x00}}},
     {0, 1},
     {{0, 0}, {0, 1}, {0, 1}, {1, 3}, {1, 4}}},
    // Bxx clears the row a Dxx to its left chose; a Dxx to its right sets it again.
    {"AJumpCancelsABreakToItsLeft",
     {{{0, 0, "", 0, Effect::pattern_break, 0x10}, {0, 1, "", 0, Effect::position_jump, 0x02}},
      {{3, 0, "", 0, Effect::position_jump, 0x00}},
      {{0, 0, "", 0, Effect::position_jump, 0x01}, {0, 1, "", 0, Effect::pattern_break, 0x03}}},
     {0, 1, 2},
     {{0, 0}, {2, 0}, {1, 3}}},
    // The loop back from row 2 (E61) passes a break out of the pattern and a jump back to
    // row 2: the break leaves the loop's count as it was, so the second E61 ends the loop.
    {"ABreakKeepsTheLoopsCount",
     {{{0, 0, "", 0, Effect::extended, 0x60},
       {1, 1, "", 0, Effect::pattern_break, 0x00},
       {2, 0, "", 0, Effect::extended, 0x61},
       {3, 0, "", 0, Effect::position_jump, 0x00}},
      {{0, 0, "", 0, Effect::position_jump, 0x00}, {0, 1, "", 0, Effect::pattern_break, 0x02}}},
     {0, 1},
     {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {0, 0}, {0, 1}, {1, 0}, {0, 2}, {0, 3}}},
    // The song ends where it comes back to its start, though a loop left its
    // start row elsewhere; the loop's own repeat is no end.
    {"TheSongEndsAtItsFirstRowAgainAfterALoop",
     {{{1, 0, "", 0, Effect::extended, 0x60},
       {2, 0, "", 0, Effect::extended, 0x61},
       {3, 0, "", 0, Effect::position_jump, 0x00}}},
     {0},
     {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}}},
};

INSTANTIATE_TEST_SUITE_P(Quirk, ProTrackerFlow, testing::ValuesIn(flow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// EE2 plays row 1 three times. ProTracker runs the row's tick-0 effects again
// on each repetition: the fine slides slide again, and the note delay starts its note again.
TEST(ProTrackerQuirks, ADelayedRowRunsItsFineSlidesAndNoteDelayEachTime) {
    const Song song = play(module_of({{0, 0, "C-2", 1},
                                      {1, 0, "", 0, Effect::extended, 0x12},
                                      {0, 1, "C-2", 1},
                                      {1, 1, "", 0, Effect::extended, 0xA4},
                                      {1, 2, "D-2", 1, Effect::extended, 0xD3},
                                      {1, 3, "", 0, Effect::extended, 0xE2}}));
    EXPECT_EQ(first(song.periods(0), 30), joined<int32_t>({six(428), six(426), six(424), six(422), six(422)}));
    EXPECT_EQ(first(song.volumes(1), 30), joined<int>({six(32), six(36), six(40), six(44), six(44)}));
    EXPECT_EQ(first(song.start_ticks(2), 3), (std::vector<int>{6 + 3, 12 + 3, 18 + 3}));
    EXPECT_EQ(song.periods(2).at(9), 381);
}

// 9xx moves the start once before the note starts and once after; past the
// end (here 4096 twice in 8192 bytes), ProTracker keeps the start and plays
// one word from it, so that a note after it without an instrument is a click at most.
TEST(ProTrackerQuirks, ASampleOffsetTwicePastTheEndLeavesTheNextNoteOneWord) {
    const Song song =
        play(module_of({{0, 0, "C-2", 2, Effect::sample_offset, 0x10}, {1, 0, "C-2", 0}, {2, 0, "C-2", 2}}));
    ASSERT_EQ(song.starts.size(), 3u);
    EXPECT_EQ(song.starts[0].first.begin, 4096u);
    EXPECT_EQ(song.starts[0].first.end, 8192u);
    EXPECT_EQ(song.starts[1].first.begin, 4096u);
    EXPECT_EQ(song.starts[1].first.end, 4096u + 2);
    EXPECT_TRUE(song.starts[1].loop.empty());
    EXPECT_EQ(song.starts[2].first.begin, 0u);  // an instrument puts the start back
}

// An instrument number without a note takes its volume at once and its
// sample only when the playing one ends its pass: an empty one silences the voice there.
TEST(ProTrackerQuirks, AnEmptyInstrumentWithoutANoteEndsTheVoiceAtItsLoopsEnd) {
    test::TestMachine t;
    test::RecordingVoices voices;
    soundkit::Player player(t.machine.memory(), voices);
    const auto converted = korvax::mod_convert::convert(module_of({{0, 0, "C-2", 1}, {1, 0, "", 3}}).bytes(), {});
    ASSERT_TRUE(player.start(test::place_module(t.machine, converted.module)));
    for (int k = 0; k < 6; ++k) player.tick();
    ASSERT_EQ(voices.starts.size(), 1u);
    EXPECT_FALSE(voices.voices[0].loop.empty());  // sample 1's loop
    player.tick();
    EXPECT_EQ(voices.starts.size(), 1u);  // not started again
    EXPECT_EQ(voices.voices[0].volume, 48);
    EXPECT_TRUE(voices.voices[0].loop.empty());
    EXPECT_FALSE(voices.voices[0].stopped);  // the pass under way plays to its end
}

// The 0 after B-3 is a period the Amiga's voice stops at, holding the value
// it gives: an arpeggio one step past the top sounds as a level, not a gap.
// With a sample of one level throughout, B-3 with 010 sounds the same on
// its ticks at period 0 (1 and 4) as on the others.
TEST(ProTrackerQuirks, PeriodZeroHoldsTheVoicesLevel) {
    test::Mod mod;
    mod.samples = {{.data = std::vector<int8_t>(2000, 100), .volume = 64, .loop_start = 0, .loop_length = 2000}};
    mod.patterns = {{{0, 0, "B-3", 1, Effect::arpeggio, 0x10}, {0, 1, "", 0, Effect::pattern_break, 0}}};
    const auto converted = korvax::mod_convert::convert(mod.bytes(), {.panning = korvax::mod_convert::Panning::hard});
    ASSERT_TRUE(converted.ok) << converted.error;
    const auto rendered = korvax::module_render::render(converted.module, {});
    ASSERT_TRUE(rendered.ok) << rendered.error;
    constexpr size_t tick_frames = 882;
    ASSERT_GE(rendered.audio.size(), 2 * 6 * tick_frames);
    const auto left_at = [&](size_t tick) {
        double sum = 0;
        for (size_t f = tick * tick_frames + 200; f < (tick + 1) * tick_frames - 200; ++f) sum += rendered.audio[2 * f];
        return sum / static_cast<double>(tick_frames - 400);
    };
    const double level = left_at(0);
    EXPECT_GT(level, 1000);
    for (size_t tick = 1; tick < 6; ++tick) EXPECT_NEAR(left_at(tick), level, level / 100) << "tick " << tick;
}

}  // namespace
