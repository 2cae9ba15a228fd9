// The device's pace: whatever the two clocks, the ring comes back to its lead.
#include "host/audio/audio_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/base/audio_rate.h"

namespace {

constexpr double rate_hz = host::mix_rate_hz;
constexpr double lead = host::mix_frames_in_ms(40);

struct PacedRun {
    double least = 1e9, most = 0;  // the ring's fill over the last ten seconds
    double steepest = 0;           // how far any step went from 1
    double clock_ratio = 1;
};

// Thirty seconds of the machine pushing 10 ms of frames at a time (sometimes
// late, then more at once) to a device that takes its 480-frame buffers on
// its own clock.
PacedRun simulate(double device_clock, double jolt_frames = 0) {
    host::AudioPace pace(rate_hz, lead);
    PacedRun r;
    double held = lead, device_due = 0;
    for (int push = 0; push < 3000; ++push) {
        const size_t frames = push % 7 == 6 ? 960 : push % 7 == 5 ? 0 : 480;
        const double step = pace.step(static_cast<size_t>(held), frames);
        r.steepest = std::max(r.steepest, std::abs(step - 1));
        held += static_cast<double>(frames) / step + (push == 1000 ? jolt_frames : 0);
        for (device_due += 480 * device_clock; device_due >= 480; device_due -= 480) held = std::max(0.0, held - 480);
        if (push >= 2000) r.least = std::min(r.least, held), r.most = std::max(r.most, held);
    }
    r.clock_ratio = pace.clock_ratio();
    return r;
}

TEST(AudioPace, TheRingSettlesAtItsLeadWhateverTheDevicesClock) {
    for (const double device_clock : {0.98, 0.99, 1.0, 1.0001, 1.01, 1.02}) {
        SCOPED_TRACE(device_clock);
        const PacedRun r = simulate(device_clock);
        // The device's buffer comes and goes around the lead; the lead itself stays.
        EXPECT_GT(r.least, lead - 960);
        EXPECT_LT(r.most, lead + 960);
        EXPECT_NEAR(r.clock_ratio, device_clock, 0.002);
        EXPECT_LE(r.steepest, 0.025);
    }
}

TEST(AudioPace, AHeldUpHostsBurstIsWorkedOff) {
    const PacedRun r = simulate(0.99, 4800);  // 100 ms more at once, ten seconds before the end
    EXPECT_LT(r.most, lead + 960);
}

}  // namespace
