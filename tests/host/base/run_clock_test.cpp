#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "common/run_record.h"
#include "host/base/run_clock.h"

namespace {

using common::RunEvent;

RunEvent stop(int64_t at_ps, int64_t target_ps, int64_t to_ps) { return {at_ps, RunEvent::Kind::clock, target_ps, to_ps}; }

// A replay makes each recorded stop in the wait that spans its moment, whatever that wait's target, and none of its
// own; the stops it makes are noted again.
TEST(RunClock, AReplayMakesEachStopInTheWaitThatSpansIt) {
    pc::VirtualClock inner;
    host::RunClock clock(inner);
    std::vector<RunEvent> noted;
    clock.set_recorder([&](const RunEvent& e) { noted.push_back(e); });
    clock.replay({stop(100, 120, 300), stop(300, 310, 300), stop(500, 900, 450)});
    const struct {
        int64_t target_ps;
        int64_t reached_ps;
    } waits[] = {
        {60, 60},    // before the first stop
        {200, 300},  // spans 100: a jump to 300, though the recorded wait's target was 120
        {305, 300},  // at 300 exactly: the second stop, which went nowhere
        {400, 400},
        {450, 450},  // ends short of 500
        {800, 450},  // starts before 500 and spans it: an early stop (the host's input woke it), never back
        {1000, 1000},
    };
    for (const auto& w : waits) {
        clock.wait_until(w.target_ps);
        EXPECT_EQ(clock.now_ps(), w.reached_ps) << w.target_ps;
    }
    EXPECT_EQ(noted, (std::vector<RunEvent>{stop(60, 200, 300), stop(300, 305, 300), stop(450, 800, 450)}));
}

// Live and unpaced (a headless run), a clock makes no stop of its own and notes none.
TEST(RunClock, UnpacedItGoesToEveryTarget) {
    pc::VirtualClock inner;
    host::RunClock clock(inner);
    int noted = 0;
    clock.set_recorder([&](const RunEvent&) { ++noted; });
    for (const int64_t target : {10, 10, 5000, 5001}) {
        clock.wait_until(target);
        EXPECT_EQ(clock.now_ps(), target);
    }
    clock.wait_until(20);  // a target already passed: time stays, as on every clock
    EXPECT_EQ(clock.now_ps(), 5001);
    EXPECT_EQ(noted, 0);
}

// Paced and behind the host, or unpaced on the way to a seek's moment, the
// clock does not sleep; the host still has its turn (a deadline already
// reached) every 10 ms of its time when it asks for turns, and between
// sleeps none but the one it asks for when it does not.
TEST(RunClock, BehindTheHostOrUnpacedItGivesTheHostItsTurns) {
    using namespace std::chrono_literals;
    using Steady = host::RunClock::Steady;
    for (const bool unpaced : {false, true}) {
        for (const bool turns_asked : {true, false}) {
            SCOPED_TRACE(std::string(unpaced ? "unpaced" : "paced") + (turns_asked ? ", turns asked" : ""));
            Steady::time_point now{};
            std::vector<Steady::time_point> turns;
            host::RunClock clock(
                [&](Steady::time_point deadline) {
                    EXPECT_LE(deadline, now);
                    turns.push_back(now);
                },
                2 * pc::ps_per_ms, [&now] { return now; });
            if (turns_asked) clock.set_turn_every(10ms);
            if (unpaced) clock.run_unpaced_until(pc::ps_per_second);
            for (int i = 0; i < 400; ++i) {
                now += 3ms;  // the PC's work for each millisecond of its own
                clock.wait_until(clock.now_ps() + pc::ps_per_ms);
            }
            if (!turns_asked) {
                EXPECT_TRUE(turns.empty());
                // A turn asked for comes at the next wait, and once.
                clock.turn_soon();
                for (int i = 0; i < 2; ++i) clock.wait_until(clock.now_ps() + pc::ps_per_ms);
                EXPECT_EQ(turns.size(), 1u);
                continue;
            }
            ASSERT_GE(turns.size(), 90u);
            EXPECT_LE(turns.front() - Steady::time_point{}, 12ms);
            for (size_t i = 1; i < turns.size(); ++i) EXPECT_LE(turns[i] - turns[i - 1], 12ms) << i;
        }
    }
}

}  // namespace
