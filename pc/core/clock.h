#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace pc {

// Emulated time is counted in picoseconds from power-on: exact enough for the
// PIT's 838.095 ns and the VGA's dot clocks, and good for 106 days.
constexpr int64_t ps_per_us = 1'000'000;
constexpr int64_t ps_per_ms = 1'000'000'000;
constexpr int64_t ps_per_second = 1'000'000'000'000;
constexpr int64_t never_ps = INT64_MAX;  // no event due, no change to come

// Where the machine's time comes from. When the program waits, the machine
// asks the clock to let time run to the moment the wait can end, and takes
// the clock's "now" after it: a clock's now moves only in wait_until.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now_ps() = 0;
    // Headless: jump to target_ps. Window: sleep until then, or return early
    // when the host has input for the machine.
    virtual void wait_until(int64_t target_ps) = 0;
};

// Moves only when the program waits: the program's own computing costs no
// emulated time, so a run is the same every time.
class VirtualClock final : public Clock {
public:
    int64_t now_ps() override { return now_ps_; }
    void wait_until(int64_t target_ps) override {
        if (target_ps > now_ps_) now_ps_ = target_ps;
    }

private:
    int64_t now_ps_ = 0;
};

// Follows the host's monotonic clock. A wait that lies in the future sleeps;
// emulated time may run up to `lead` ahead of the host before the clock sleeps,
// so that polls which end every few microseconds do not each cost a sleep.
// Time moves only in waits and reaches each wait's target exactly, so a poll
// sees every edge even when the host was held up (drawing a frame, say);
// the waits after that do not sleep until the host is caught up with, and
// time jumps only when it has fallen more than `max_lag` behind.
class RealTimeClock final : public Clock {
public:
    // wait_for_input(deadline) blocks until the host's monotonic time reaches
    // the deadline or host input arrives, whichever is first.
    using InputWait = std::function<void(std::chrono::steady_clock::time_point deadline)>;
    // The host's monotonic time: steady_clock's, or a test's own.
    using HostNow = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int64_t max_lag_ps = 50 * ps_per_ms;

    explicit RealTimeClock(InputWait wait_for_input, int64_t lead_ps = 2 * ps_per_ms,
                           HostNow host_now = std::chrono::steady_clock::now);

    int64_t now_ps() override;
    void wait_until(int64_t target_ps) override;
    // The host held the machine still (paused) for this long: none of it is emulated time.
    void held_for(std::chrono::steady_clock::duration held) { start_ += held; }

private:
    int64_t host_elapsed_ps(std::chrono::steady_clock::time_point at) const;

    InputWait wait_for_input_;
    HostNow host_now_;
    int64_t lead_ps_;
    std::chrono::steady_clock::time_point start_;
    int64_t now_ps_ = 0;  // never moves backwards
};

}  // namespace pc
