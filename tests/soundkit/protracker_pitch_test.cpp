// Pitch as ProTracker plays it: every note of every finetune from its own
// tables, and on the Amiga's clock the pitch of a PAL Amiga, through the
// converter, the player and the mixer's step.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "soundkit/mixer.h"
#include "soundkit/period.h"
#include "support/mod_builder.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"

namespace {

using soundkit::Clock;

constexpr int finetunes = 16;
constexpr int notes = 36;
const char* const note_names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

std::string note_name(int index) { return std::string(note_names[index % 12]) + static_cast<char>('1' + index / 12); }

double cents(double hz, double reference_hz) { return 1200 * std::log2(hz / reference_hz); }

// Each of the 16 x 36 notes once, four to a row at one tick a row; the
// period each channel is given on each row.
std::vector<int> played_periods(Clock clock) {
    test::Mod mod;
    for (int f = -8; f <= 7; ++f) {
        mod.samples.push_back({.data = std::vector<int8_t>(64, 50), .finetune = f, .loop_start = 0, .loop_length = 64});
    }
    mod.patterns.assign(3, {});
    mod.orders = {0, 1, 2};
    for (int k = 0; k < finetunes * notes; ++k) {
        const int row = k / 4;
        mod.patterns[static_cast<size_t>(row / 64)].push_back(
            {row % 64, k % 4, note_name(k % notes), static_cast<uint8_t>(k / notes + 1)});
    }
    mod.patterns[0].push_back({0, 0, note_name(0), 1, soundkit::Effect::set_speed, 1});
    const auto converted = korvax::mod_convert::convert(mod.bytes(), {.clock = clock});
    EXPECT_TRUE(converted.ok) << converted.error;
    const auto result = korvax::module_render::render(converted.module, {.trace = true});
    EXPECT_TRUE(result.ok) << result.error;
    std::vector<int> periods;
    std::istringstream lines(result.trace);
    int order, row, tick, channel, instrument, period, volume, balance;
    while (lines >> order >> row >> tick >> channel >> instrument >> period >> volume >> balance) {
        periods.push_back(period);
    }
    return periods;
}

TEST(ProTrackerPitch, EveryFinetunedNotePlaysProTrackersPeriodOnEitherClock) {
    for (Clock clock : {Clock::amiga, Clock::pc}) {
        const std::vector<int> periods = played_periods(clock);
        ASSERT_GE(periods.size(), static_cast<size_t>(finetunes * notes));
        for (int k = 0; k < finetunes * notes; ++k) {
            EXPECT_EQ(periods[static_cast<size_t>(k)],
                      test::protracker_finetune_periods[static_cast<size_t>(k / notes)][static_cast<size_t>(k % notes)])
                << note_name(k % notes) << " at finetune " << k / notes - 8;
        }
    }
    // Three that the scaled formula missed.
    EXPECT_EQ(soundkit::note_period(72, soundkit::finetune_rate(1, Clock::amiga)), 113);   // B-3 at +1
    EXPECT_EQ(soundkit::note_period(61, soundkit::finetune_rate(-8, Clock::amiga)), 226);  // C-3 at -8
    EXPECT_EQ(soundkit::note_period(42, soundkit::finetune_rate(-7, Clock::pc)), 675);     // F-1 at -7
}

// The rate the converter writes for each finetune on the Amiga's clock gives
// every note the PAL Amiga's frequency for ProTracker's period.
TEST(ProTrackerPitch, OnTheAmigasClockEveryNoteIsWithinHalfACentOfAPalAmiga) {
    double worst = 0;
    for (int f = -8; f <= 7; ++f) {
        const uint16_t rate = soundkit::finetune_rate(f, Clock::amiga);
        for (int i = 0; i < notes; ++i) {
            const double hz = static_cast<double>(soundkit::period_clock_of(rate)) /
                              soundkit::note_period(soundkit::protracker_first_note + i, rate);
            const double pal_hz =
                static_cast<double>(soundkit::amiga_clock_hz) /
                test::protracker_finetune_periods[static_cast<size_t>(f + 8)][static_cast<size_t>(i)];
            worst = std::max(worst, std::abs(cents(hz, pal_hz)));
        }
    }
    EXPECT_LT(worst, 0.5);
}

// The mixer steps through a sample at clock / period samples a second: a
// one-shot of 600000 bytes runs out after 600000 x rate x period / clock frames.
TEST(ProTrackerPitch, TheMixerStepsAtTheClockItIsGiven) {
    class OneSample final : public soundkit::SampleSource {
    public:
        std::vector<int8_t> data = std::vector<int8_t>(600000, 100);
        std::span<const int8_t> samples(pc::FarPtr) override { return data; }
    } source;
    constexpr uint32_t rate_hz = 44100;
    for (const auto& [period, clock_hz] : {std::pair{113, soundkit::amiga_clock_hz}, {907, soundkit::amiga_clock_hz},
                                           {428, soundkit::amiga_clock_hz}, {428, soundkit::pc_clock_hz}}) {
        soundkit::Mixer mixer(source, rate_hz);
        const pc::FarPtr record(0x1000, 0);
        mixer.set_volume(0, 64);
        mixer.set_period(0, period, clock_hz);
        mixer.start(0, soundkit::VoiceGroup::music, {record, 0, 600000}, {});
        size_t frames = 0;
        std::vector<int32_t> block(2 * 64);
        while (mixer.voice_sounding(0) && frames < 100'000'000) {
            std::fill(block.begin(), block.end(), 0);
            mixer.mix(block);
            frames += 64;
        }
        const double expected = 600000.0 * rate_hz * period / clock_hz;
        // A block and the ramp down at the end make up 150 frames at most:
        // under 0.02 % of the length, where 0.5 cent is 0.03 %.
        EXPECT_NEAR(frames, expected, 150) << period << " at " << clock_hz;
    }
}

}  // namespace
