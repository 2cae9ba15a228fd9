// Player ticks on the clock of output frames, and the effect on a shared voice.
#include "soundkit/engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/dsmf_builder.h"
#include "support/test_machine.h"

namespace {
using soundkit::Effect;

using test::Cell;

struct Played {
    test::TestMachine t;
    soundkit::FarMemorySamples samples{t.machine.memory()};
    soundkit::Engine engine{t.machine.memory(), samples, 44100};
    pc::FarPtr module;
    std::vector<uint64_t> tick_frames;  // the frame each tick started at

    explicit Played(const test::Module& m) : module(test::place_module(t.machine, m.dsmf())) {
        engine.set_tick_observer([this](const soundkit::Player&) { tick_frames.push_back(engine.frame_clock()); });
    }
    void render_frames(size_t frames, size_t block) {
        std::vector<int32_t> accumulator;
        for (size_t done = 0; done < frames; done += block) {
            accumulator.assign(2 * std::min(block, frames - done), 0);
            engine.render(accumulator);
        }
    }
};

test::Module two_rows(std::vector<Cell> cells, int channels = 4) {
    test::Module module;
    module.channels = channels;
    module.instruments = {
        {.data = test::square_wave(64, 16), .volume = 64, .looped = true, .loop_start = 0, .loop_end = 64},
        {.data = test::square_wave(40000, 20), .volume = 40, .period = 300}};
    module.patterns = {std::move(cells)};
    return module;
}

TEST(Engine, TicksFallOnExactFramesWhateverTheBlockSize) {
    // Tempo 125 is 50 ticks a second, 882 frames at 44.1 kHz; F40 (tempo 64) on row 1 makes
    // ticks of 1722.7 frames from the row's second tick on.
    for (size_t block : {1u, 37u, 882u, 4096u}) {
        Played played(
            two_rows({{.note = 49, .instrument = 1}, {.row = 1, .command = Effect::set_speed, .parameter = 0x40}}));
        ASSERT_TRUE(played.engine.play_music(played.module));
        played.render_frames(44100, block);
        const auto& at = played.tick_frames;
        ASSERT_GT(at.size(), 12u);
        // Row 1's first tick, which sets the tempo, still runs at the old one.
        for (size_t k = 0; k <= 7; ++k) EXPECT_EQ(at[k], 882 * k) << "block " << block;
        EXPECT_EQ(at[8] - at[7], 1722u) << "block " << block;
        const uint64_t eleven_ticks = at[7 + 11] - at[7];
        EXPECT_EQ(eleven_ticks, 44100u * 5 * 11 / 128) << "block " << block;  // no frame lost to rounding
    }
}

// F03 and F40 on one row: the row is three ticks long from the start, and the
// tempo waits for the row's second tick, as ProTracker's does.
TEST(Engine, ASpeedCountsAtOnceAndATempoFromTheNextTick) {
    Played played(two_rows({{.note = 49, .instrument = 1, .command = soundkit::Effect::set_speed, .parameter = 0x03},
                            {.channel = 1, .command = soundkit::Effect::set_speed, .parameter = 0x40},
                            {.row = 1, .note = 49, .instrument = 1}}));
    std::vector<int> rows;
    played.engine.set_tick_observer([&](const soundkit::Player& player) {
        played.tick_frames.push_back(played.engine.frame_clock());
        rows.push_back(player.position().row);
    });
    ASSERT_TRUE(played.engine.play_music(played.module));
    played.render_frames(882 + 3 * 1723, 882);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(played.tick_frames[1], 882u);
    EXPECT_EQ(played.tick_frames[3] - played.tick_frames[1], 44100u * 5 * 2 / 128);
}

TEST(Engine, EffectHoldsItsVoiceUntilTheMusicStartsANoteThere) {
    const std::vector<Cell> cells = {{.channel = 15, .note = 49, .instrument = 1},
                                     {.row = 1, .channel = 15, .command = Effect::volume_slide, .parameter = 0x0F},
                                     {.row = 2, .channel = 15, .command = Effect::volume_slide, .parameter = 0x0F},
                                     {.row = 4, .channel = 15, .note = 49, .instrument = 1}};
    for (bool music_takes_it_back : {false, true}) {
        Played played(two_rows(cells, 16));
        ASSERT_TRUE(played.engine.play_music(played.module));
        played.render_frames(882 * 6, 882);  // row 0
        const pc::FarPtr effect = played.t.machine.memory().read_far(played.module + 192 + 4);
        played.engine.play_effect(15, effect);
        // Rows 1-3: the music's volume slides to 0 on channel 15, but not on the effect.
        played.render_frames(882 * 6 * (music_takes_it_back ? 4 : 3), 882);
        EXPECT_TRUE(played.engine.mixer().voice_sounding(15));
        played.engine.stop_music();
        played.render_frames(882 * 2, 882);
        EXPECT_EQ(played.engine.mixer().voice_sounding(15), !music_takes_it_back);
    }
}

}  // namespace
