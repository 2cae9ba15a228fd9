#include "pc/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The host's time as a test sets it: a sleep moves it to its deadline at once.
struct HostTime {
    std::chrono::steady_clock::time_point now{};
    int sleeps = 0;

    pc::RealTimeClock clock() {
        return pc::RealTimeClock(
            [this](std::chrono::steady_clock::time_point deadline) {
                ++sleeps;
                now = std::max(now, deadline);
            },
            2 * pc::ps_per_ms, [this] { return now; });
    }
};

// Polls that end every 15 microseconds, as a wait for the retrace walks the
// lines of a frame: the clock keeps to the host's pace and sleeps about once
// per half lead, not once per poll.
TEST(RealTimeClock, FollowsTheHostAndSleepsOncePerHalfLeadOverShortWaits) {
    HostTime host;
    pc::RealTimeClock clock = host.clock();
    const auto started = host.now;
    constexpr int64_t span_ps = 40 * pc::ps_per_ms;
    int64_t last_ps = 0;
    for (int64_t t = clock.now_ps(); t < span_ps; t += 15 * pc::ps_per_us) {
        clock.wait_until(t);
        EXPECT_EQ(clock.now_ps(), t);
        last_ps = t;
    }
    // The last wait ends once the host is within the lead of it, and no sooner.
    const auto elapsed = host.now - started;
    EXPECT_GE(elapsed, std::chrono::nanoseconds(last_ps / 1000) - 2ms);
    EXPECT_LE(elapsed, std::chrono::nanoseconds(last_ps / 1000));
    EXPECT_GE(host.sleeps, 35);  // about one a millisecond
    EXPECT_LT(host.sleeps, 45);
}

// After the host was held up, the waits reach each target exactly, one after
// the other, without sleeping, until emulated time has caught up.
TEST(RealTimeClock, MakesUpForAHeldUpHostEdgeByEdge) {
    HostTime host;
    pc::RealTimeClock clock = host.clock();
    host.now += 20ms;
    EXPECT_EQ(clock.now_ps(), 0);  // nothing moves it but a wait
    for (int64_t t = 15 * pc::ps_per_us; t < 10 * pc::ps_per_ms; t += 15 * pc::ps_per_us) {
        clock.wait_until(t);
        ASSERT_EQ(clock.now_ps(), t);
    }
    EXPECT_EQ(host.sleeps, 0);
    // Held up longer than the clock lets it lag: time jumps to within that of the host.
    host.now += 100ms;
    clock.wait_until(clock.now_ps() + 1);
    EXPECT_EQ(clock.now_ps(), 120 * pc::ps_per_ms - pc::RealTimeClock::max_lag_ps);
}

// A pause is no emulated time; input that ends a sleep early moves time only as far as the host's.
TEST(RealTimeClock, APauseIsNoTimeAndInputEndsASleepAtTheHostsTime) {
    HostTime host;
    pc::RealTimeClock clock = host.clock();
    host.now += 30ms;
    clock.held_for(30ms);
    clock.wait_until(pc::ps_per_ms);
    EXPECT_EQ(clock.now_ps(), pc::ps_per_ms);
    EXPECT_EQ(host.sleeps, 0);

    pc::RealTimeClock woken(
        [&host](std::chrono::steady_clock::time_point) {
            ++host.sleeps;
            host.now += 3ms;  // a key came
        },
        2 * pc::ps_per_ms, [&host] { return host.now; });
    woken.wait_until(20 * pc::ps_per_ms);
    EXPECT_EQ(host.sleeps, 1);
    EXPECT_EQ(woken.now_ps(), 3 * pc::ps_per_ms);
}

}  // namespace
