#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

#include "common/run_record.h"
#include "pc/core/clock.h"

namespace host {

// The clock of a run that can be recorded, replayed and moved about in.
//
// Unpaced (headless, and a window's run up to the moment it seeks to), time
// jumps to each wait's target, as on a virtual clock. Paced (the window), it
// follows the host's monotonic clock at a speed, sleeping until a wait's
// target; emulated time may run `lead` ahead of the host so that polls a few
// microseconds apart do not each cost a sleep.
//
// A stop anywhere but at a wait's target (host input woke the sleep early,
// or the host fell more than max_lag behind and time jumped) is an input of
// the run: noted for the record, and made again by a replay, which makes
// none of its own: a replay that falls behind shows late instead. A replay
// makes each stop in the wait that spans its moment.
//
// A paced clock's host has its turn (its events, its keys) in each sleep,
// and, where it asks for them, turns at least every so often of its own time
// between sleeps, while the PC is behind and does not sleep at all (a slow
// host, a fast speed, a seek's run to its moment): wait_for_input with a
// deadline already reached.
class RunClock final : public pc::Clock {
public:
    using Steady = std::chrono::steady_clock;
    using InputWait = std::function<void(Steady::time_point deadline)>;
    // The host's monotonic time: steady_clock's, or a test's own.
    using HostNow = std::function<Steady::time_point()>;
    static constexpr int64_t max_lag_ps = 50 * pc::ps_per_ms;

    // Unpaced, on `inner` (a headless host's stoppable virtual clock).
    explicit RunClock(pc::Clock& inner) : inner_(&inner) {}
    // Paced by the host's clock; wait_for_input blocks until the deadline or host input.
    RunClock(InputWait wait_for_input, int64_t lead_ps, HostNow host_now = Steady::now);

    int64_t now_ps() override { return now_ps_; }
    void wait_until(int64_t target_ps) override;

    // When a key typed now reaches the PC: the end of the wait under way, or now between waits.
    int64_t input_time_ps() const { return waiting_for_ps_ >= 0 ? waiting_for_ps_ : now_ps_; }
    // The stops to make again, in order.
    void replay(std::deque<common::RunEvent> stops);
    // The rest of the replay's stops are dropped: the run goes on live.
    void go_live();
    void set_recorder(std::function<void(const common::RunEvent&)> note) { note_ = std::move(note); }

    // Time jumps, unseen, until it reaches at_ps; the host's clock is followed from there.
    void run_unpaced_until(int64_t at_ps) { unpaced_until_ps_ = at_ps; }
    bool unpaced() const { return paced_ == nullptr || now_ps_ < unpaced_until_ps_; }
    // Emulated seconds a host second: 1/8 to 8 in the window.
    void set_speed(double speed);
    double speed() const { return speed_; }
    // The host held the PC still for this long: none of it is emulated time.
    void held_for(Steady::duration held) { anchor_host_ += held; }
    // A paced clock's host has a turn at least this often of its time; zero: only in the sleeps.
    void set_turn_every(Steady::duration every) { turn_every_ = every; }
    // The host's next turn comes at the next wait, whatever the time (a step's pause, from inside a frame).
    void turn_soon() { turn_asked_ = true; }

private:
    int64_t host_emulated_ps() const;
    void anchor_here();
    int64_t paced_wait(int64_t target_ps);
    void turn_if_due(Steady::time_point now);

    pc::Clock* inner_ = nullptr;
    InputWait paced_;
    HostNow host_now_ = Steady::now;
    int64_t lead_ps_ = 0;
    int64_t now_ps_ = 0;
    int64_t waiting_for_ps_ = -1;
    int64_t unpaced_until_ps_ = 0;
    double speed_ = 1;
    Steady::time_point anchor_host_ = Steady::now();
    int64_t anchor_ps_ = 0;  // the emulated time at anchor_host_
    bool replaying_ = false;
    Steady::duration turn_every_{};
    Steady::time_point last_turn_;
    bool turn_asked_ = false;
    std::deque<common::RunEvent> stops_;
    std::function<void(const common::RunEvent&)> note_;
};

}  // namespace host
