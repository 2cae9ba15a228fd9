// The player's ticks against values worked out from ProTracker's rules, on
// tiny modules placed straight into far memory; and what it does with data
// that breaks the rules.
#include "soundkit/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "soundkit/records.h"
#include "support/dsmf_builder.h"
#include "support/recording_voices.h"
#include "support/test_machine.h"

namespace {
using soundkit::Effect;
using soundkit::extended_parameter;
using soundkit::ExtendedEffect;

using test::Cell;

// Builds tiny modules, plays them tick by tick into a sink that records what each voice is told,
// and compares the record with fixed numbers. tiny_module supplies three instruments that cells
// name from 1, and PlayedModule places the result in far memory and starts the player on it. The
// table cases share one parameterised test, which reads channel 0's voice after each tick; the
// tests after it set up their own songs to look at starts, loops, balance and order. The last one
// feeds in random bytes and asks only that no period ends up negative.
test::Module tiny_module(std::vector<Cell> cells) {
    test::Module module;
    module.instruments = {
        {.data = test::square_wave(64, 16), .volume = 48, .looped = true, .loop_start = 0, .loop_end = 64},
        {.data = test::square_wave(8192, 32), .volume = 64},
        {.data = test::square_wave(64, 8),
         .volume = 20,
         .rate_hz = 22050,
         .looped = true,
         .loop_start = 0,
         .loop_end = 64},
    };
    module.patterns = {std::move(cells)};
    return module;
}

// The members' order matters: they are constructed in the order declared, and the player takes the
// machine's memory and the voices, so both must stand before it. The result of start is not
// checked here, which lets a test pass an unplayable module and look at playing() itself.
struct PlayedModule {
    test::TestMachine t;
    test::RecordingVoices voices;
    soundkit::Player player{t.machine.memory(), voices};

    explicit PlayedModule(const test::Module& module) { player.start(test::place_module(t.machine, module.dsmf())); }
};

// Periods and volumes count from tick 0 of first_row, not from the song's start. Earlier rows are
// played but not compared, so a case can use row 0 to set a waveform, finetune or sounding note
// and list only the row that depends on it.
struct TickCase {
    const char* name;
    std::vector<Cell> cells;
    int first_row;                 // the row whose ticks are checked
    std::vector<int32_t> periods;  // of channel 0's voice, tick by tick
    std::vector<int> volumes;      // likewise; empty: not checked
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class PlayerTicks : public testing::TestWithParam<TickCase> {};

TEST_P(PlayerTicks, FollowProTrackersRules) {
    const TickCase& c = GetParam();
    PlayedModule run(tiny_module(c.cells));
    // Six ticks a row is assumed here, so a case with first_row 1 skips six ticks; a speed change
    // before that row would shift the values off their ticks.
    for (int k = 0; k < c.first_row * 6; ++k) run.player.tick();
    // The loop runs to the longer of the two lists, and an empty one is skipped. When both are
    // filled they need the same length, because each is indexed with the same k.
    for (size_t k = 0; k < std::max(c.periods.size(), c.volumes.size()); ++k) {
        run.player.tick();
        if (!c.periods.empty()) {
            EXPECT_EQ(run.voices.voices[0].period, c.periods[k]) << "tick " << k;
        }
        if (!c.volumes.empty()) {
            EXPECT_EQ(run.voices.voices[0].volume, c.volumes[k]) << "tick " << k;
        }
    }
}

// Note 49 is ProTracker's C-2, period 428; instrument 1 has volume 48.
const TickCase tick_cases[] = {
    {"ArpeggioChord",
     {{.note = 49, .instrument = 1, .command = Effect::arpeggio, .parameter = 0x47}},
     0,
     {428, 339, 285, 428, 339, 285},
     {}},
    // One step past B-3 is period 0; two steps is C-1 one finetune up.
    {"ArpeggioPastProTrackersTop",
     {{.note = 72, .instrument = 1, .command = Effect::arpeggio, .parameter = 0x12}},
     0,
     {113, 0, 850, 113, 0, 850},
     {}},
    {"ArpeggioAboveProTrackersRange",
     {{.note = 80, .instrument = 1, .command = Effect::arpeggio, .parameter = 0x0C}},
     0,
     {71, 71, 35, 71, 71, 35},
     {}},
    {"PortamentoUpStopsAtNote96",
     {{.note = 90, .instrument = 1, .command = Effect::portamento_up, .parameter = 0x20}},
     0,
     {40, 28, 28, 28, 28, 28},
     {}},
    {"PortamentoDownStopsAtNote1",
     {{.note = 2, .instrument = 1, .command = Effect::portamento_down, .parameter = 0xFF}},
     0,
     {6464, 6719, 6848, 6848, 6848, 6848},
     {}},
    // From inside ProTracker's range a slide stops at B-3 or C-1 of finetune 0
    // (113 and 856), whatever the channel's finetune: A#3 at -8 is 127, C#1 at +7 is 768.
    {"PortamentoUpStopsAtProTrackersTop",
     {{.note = 71,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::finetune, 8)},
      {.row = 1, .command = Effect::portamento_up, .parameter = 4}},
     1,
     {127, 123, 119, 115, 113, 113},
     {}},
    {"PortamentoDownStopsAtProTrackersBottom",
     {{.note = 38,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::finetune, 7)},
      {.row = 1, .command = Effect::portamento_down, .parameter = 0x20}},
     1,
     {768, 800, 832, 856, 856, 856},
     {}},
    // The ramp rises from 0 over the first half cycle, then jumps to the bottom.
    {"VibratoRamp",
     {{.note = 49,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::vibrato_waveform, 1)},
      {.row = 1, .command = Effect::vibrato, .parameter = 0x88}},
     1,
     {428, 428, 432, 436, 440, 413},
     {}},
    // A row with an E command writes no period: the last vibrato tick's bend stays.
    {"ECommandRowKeepsTheBend",
     {{.note = 49, .instrument = 1, .command = Effect::vibrato, .parameter = 0x48},
      {.row = 1, .command = Effect::extended, .parameter = extended_parameter(ExtendedEffect::fine_volume_up, 1)}},
     0,
     {428, 428, 434, 439, 442, 443, 443, 443, 443, 443, 443, 443},
     {48, 48, 48, 48, 48, 48, 49, 49, 49, 49, 49, 49}},
    // ProTracker's tremolo ramp takes its direction from the vibrato's position.
    {"TremoloRampFollowsTheVibrato",
     {{.note = 49,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::tremolo_waveform, 1)},
      {.row = 1, .command = Effect::tremolo, .parameter = 0x88}},
     1,
     {428, 428, 428, 428, 428, 428},
     {48, 48, 56, 64, 64, 48}},
    {"GlissandoPlaysTheNoteAtOrAbove",
     {{.note = 49,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::glissando, 1)},
      {.row = 1, .note = 56, .command = Effect::tone_portamento, .parameter = 6}},
     1,
     {428, 404, 404, 404, 404, 381},
     {}},
    // The delayed note's instrument (rate 22050, volume 20) counts from tick 0.
    {"NoteDelayTakesItsInstrumentAtOnce",
     {{.note = 49, .instrument = 1},
      {.row = 1,
       .note = 51,
       .instrument = 3,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::note_delay, 3)}},
     1,
     {428, 428, 428, 145, 145, 145},
     {20, 20, 20, 20, 20, 20}},
    {"VolumeColumn",
     {{.note = 49, .instrument = 1, .volume = 0x20}, {.row = 1, .volume = 0x90}, {.row = 2, .volume = 80}},
     0,
     {428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428},
     {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 64}},
    {"FinetuneSetsTheRate",
     {{.note = 49,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::finetune, 7)}},
     0,
     {407, 407, 407, 407, 407, 407},
     {}},
    {"CutAndFineVolume",
     {{.note = 49,
       .instrument = 1,
       .command = Effect::extended,
       .parameter = extended_parameter(ExtendedEffect::fine_volume_up, 8)},
      {.row = 1, .command = Effect::extended, .parameter = extended_parameter(ExtendedEffect::note_cut, 3)}},
     0,
     {},
     {56, 56, 56, 56, 56, 56, 56, 56, 56, 0, 0, 0}},
};

// The generator turns each case's name into the last part of its test name, so names must be
// unique within the table and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Effects, PlayerTicks, testing::ValuesIn(tick_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An offset parameter counts blocks of 256 bytes, so 4 means 1024. Instrument 2's 8192-byte sample
// has room for both moves: row 0 starts at 1024 and leaves the start at 2048 for the note on row
// 1, which names no instrument.
TEST(Player, SampleOffsetMovesTheStartTwice) {
    PlayedModule run(tiny_module({{.note = 49, .instrument = 2, .command = Effect::sample_offset, .parameter = 4},
                                  {.row = 1, .note = 49},
                                  {.row = 2, .note = 49, .instrument = 2}}));
    for (int k = 0; k < 18; ++k) run.player.tick();
    ASSERT_EQ(run.voices.starts.size(), 3u);
    EXPECT_EQ(run.voices.starts[0].first.begin, 1024u);  // the offset before the note starts
    EXPECT_EQ(run.voices.starts[1].first.begin, 2048u);  // and once more after it
    EXPECT_EQ(run.voices.starts[2].first.begin, 0u);     // an instrument puts the start back
    EXPECT_EQ(run.voices.starts[2].first.end, 8192u);
}

TEST(Player, InstrumentWithoutNoteChangesVolumeAtOnceAndSampleAtTheLoop) {
    PlayedModule run(tiny_module({{.note = 49, .instrument = 1}, {.row = 1, .instrument = 3}}));
    // Seven ticks are all of row 0 and tick 0 of row 1, so the checks see the instrument change on
    // the very tick its row is read.
    for (int k = 0; k < 7; ++k) run.player.tick();
    EXPECT_EQ(run.voices.starts.size(), 1u);
    EXPECT_EQ(run.voices.voices[0].volume, 20);
    // Both instruments loop from 0 to 64, so only the record tells their samples apart: the loop
    // now points at instrument 3 while the voice still has its single start.
    EXPECT_NE(run.voices.voices[0].loop.record, run.voices.starts[0].first.record);
    EXPECT_EQ(run.voices.voices[0].loop.end, 64u);
}

TEST(Player, RetriggerAndBalance) {
    PlayedModule run(tiny_module({{.note = 49,
                                   .instrument = 1,
                                   .command = Effect::extended,
                                   .parameter = extended_parameter(ExtendedEffect::retrigger, 2)},
                                  {.row = 1, .command = Effect::balance, .parameter = 0x30}}));
    // The seventh tick is tick 0 of row 1, where the balance takes effect; that row has no note
    // and adds no start.
    for (int k = 0; k < 7; ++k) run.player.tick();
    EXPECT_EQ(run.voices.starts.size(), 3u);  // the note, then ticks 2 and 4
    EXPECT_EQ(run.voices.voices[0].balance, 0x30);
    EXPECT_EQ(run.player.channel(0).balance, 0x30);
}

TEST(Player, PlaysFromEntryZeroSkippingMarkedEntriesAndWraps) {
    test::Module module = tiny_module({{.note = 49, .instrument = 1}});
    module.patterns.push_back({{.note = 61, .instrument = 1}});
    // Entries 0 and 2 have the top bit set and are skipped, so play alternates between entry 1
    // (pattern 1) and entry 3 (pattern 0). The test records entry numbers, not pattern numbers.
    module.orders = {0x80, 1, 0xFE, 0};
    // At speed 1 every row lasts one tick, so the check for row 0 below is true once per pattern
    // pass; at speed 6 it would note each pass six times.
    module.speed = 1;
    PlayedModule run(module);
    std::vector<int> orders;
    for (int k = 0; k < 64 * 4; ++k) {
        run.player.tick();
        if (run.player.position().row == 0) orders.push_back(run.player.position().order);
    }
    EXPECT_EQ(orders, (std::vector<int>{1, 3, 1, 3}));
    EXPECT_TRUE(run.player.looped());
}

TEST(Player, NothingToPlayIsRefused) {
    test::Module module = tiny_module({});
    // With both entries marked there is no pattern to begin with, so playing() stays false and a
    // tick must start no voice.
    module.orders = {0x80, 0x81};
    PlayedModule run(module);
    EXPECT_FALSE(run.player.playing());
    run.player.tick();
    EXPECT_TRUE(run.voices.starts.empty());
}

// Whatever the bytes say, the player stays inside the records and its own tables.
TEST(Player, SurvivesAnyPatternBytesAndNumbers) {
    // The fixed seed gives the same bytes on every run, so a failing trial can be repeated.
    std::mt19937 random(8);
    for (int trial = 0; trial < 40; ++trial) {
        test::TestMachine t;
        test::Module module = tiny_module({});
        module.channels = 1 + trial % 20;  // past 16 too
        module.orders = {};
        for (int i = 0; i < 1 + trial % 130; ++i) module.orders.push_back(static_cast<uint8_t>(random()));
        const std::vector<uint8_t> bytes = module.dsmf();
        const pc::FarPtr record = test::place_module(t.machine, bytes);
        // A pattern block of random bytes, of a random length that may be short of 64 rows.
        const uint16_t length = static_cast<uint16_t>(2 + random() % 600);
        const pc::FarPtr block = t.machine.far_heap().allocate(length);
        for (uint16_t i = 2; i < length; ++i) t.machine.memory().write8(block + i, static_cast<uint8_t>(random()));
        t.machine.memory().write16(block, length);
        // The slots are four bytes apart and are overwritten after the module is placed. Slots 0,
        // 3, 6 and so on get a null pointer and the others share the one random block, so an order
        // entry below 0x80 meets one or the other.
        for (int p = 0; p < 128; ++p) {
            t.machine.memory().write_far(record + soundkit::module_record::pattern_slots + 4 * p,
                                         p % 3 ? block : pc::FarPtr{});
        }
        test::RecordingVoices voices;
        soundkit::Player player(t.machine.memory(), voices);
        player.start(record);
        // The result of start is ignored: trial 0 has one order entry, and if its random value is
        // marked there is nothing to play, yet ticking must still work.
        for (int k = 0; k < 3000; ++k) player.tick();
        for (int i = 0; i < player.channel_count(); ++i) EXPECT_GE(player.channel(i).voice_period, 0);
    }
}

}  // namespace
