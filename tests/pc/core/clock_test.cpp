#include "pc/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Polls that end every 15 microseconds, as a wait for the retrace walks the
// lines of a frame: the clock keeps to the host's pace and sleeps about once
// per half lead, not once per poll.
TEST(RealTimeClock, FollowsTheHostAndSleepsOncePerHalfLeadOverShortWaits) {
    int sleeps = 0;
    pc::RealTimeClock clock([&](std::chrono::steady_clock::time_point deadline) {
        ++sleeps;
        std::this_thread::sleep_until(deadline);
    });
    const auto started = std::chrono::steady_clock::now();
    constexpr int64_t span_ps = 40 * pc::ps_per_ms;
    for (int64_t t = clock.now_ps(); t < span_ps; t += 15 * pc::ps_per_us) {
        clock.wait_until(t);
        EXPECT_GE(clock.now_ps(), t);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The last wait ends once the host is within the lead of it: 39.99 ms less 2 ms, and no sooner.
    EXPECT_GE(elapsed, std::chrono::microseconds(39'990 - 2'000 - 100));
    EXPECT_LT(sleeps, 60);  // about one a millisecond
}

// After the host was held up, the waits reach each target exactly, one after
// the other, without sleeping, until emulated time has caught up.
TEST(RealTimeClock, MakesUpForAHeldUpHostEdgeByEdge) {
    int sleeps = 0;
    pc::RealTimeClock clock([&](std::chrono::steady_clock::time_point deadline) {
        ++sleeps;
        std::this_thread::sleep_until(deadline);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock.now_ps(), 0);  // nothing moves it but a wait
    for (int64_t t = 15 * pc::ps_per_us; t < 10 * pc::ps_per_ms; t += 15 * pc::ps_per_us) {
        clock.wait_until(t);
        ASSERT_EQ(clock.now_ps(), t);
    }
    EXPECT_EQ(sleeps, 0);
    // Held up longer than the clock lets it lag: time jumps to within that of the host.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clock.wait_until(clock.now_ps() + 1);
    EXPECT_GE(clock.now_ps(), 100 * pc::ps_per_ms - pc::RealTimeClock::max_lag_ps);
}

}  // namespace
