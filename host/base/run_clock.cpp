#include "host/base/run_clock.h"

#include <algorithm>

namespace host {

using common::RunEvent;

RunClock::RunClock(InputWait wait_for_input, int64_t lead_ps, HostNow host_now)
    : paced_(std::move(wait_for_input)),
      host_now_(std::move(host_now)),
      lead_ps_(lead_ps),
      anchor_host_(host_now_()),
      last_turn_(anchor_host_) {}

void RunClock::replay(std::deque<RunEvent> stops) {
    stops_ = std::move(stops);
    replaying_ = true;
}

void RunClock::go_live() {
    stops_.clear();
    replaying_ = false;
}

void RunClock::set_speed(double speed) {
    anchor_here();
    speed_ = speed;
}

void RunClock::anchor_here() {
    anchor_ps_ = now_ps_;
    anchor_host_ = host_now_();
}

int64_t RunClock::host_emulated_ps() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(host_now_() - anchor_host_).count();
    return anchor_ps_ + static_cast<int64_t>(static_cast<double>(elapsed) * 1000 * speed_);
}

void RunClock::wait_until(int64_t target_ps) {
    while (!stops_.empty() && stops_.front().at_ps < now_ps_) stops_.pop_front();  // passed: the run went its own way
    int64_t reached_ps = target_ps;
    // A stop is made by the wait that spans its moment, whatever that wait's target: the replay's waits need
    // not fall where the recorded run's did (a host that listens to the sound has the audio's beats, one that
    // does not has none), and what the program sees is the same between them.
    if (!stops_.empty() && (stops_.front().at_ps == now_ps_ || target_ps > stops_.front().at_ps)) {
        reached_ps = stops_.front().to_ps;
        stops_.pop_front();
        if (!unpaced()) {
            paced_wait(reached_ps);
        } else if (inner_ != nullptr) {
            inner_->wait_until(reached_ps);
        }
    } else if (unpaced()) {
        if (inner_ != nullptr) inner_->wait_until(target_ps);
        // A window's run to a seek's moment still takes the host's events now and then (a close, a key).
        if (paced_) turn_if_due(host_now_());
    } else {
        reached_ps = paced_wait(target_ps);
    }
    const bool was_unpaced = unpaced();
    reached_ps = std::max(now_ps_, reached_ps);
    // A target already passed leaves time where it is on every clock: no stop of the host's.
    if (reached_ps != std::max(now_ps_, target_ps) && note_) {
        note_({now_ps_, RunEvent::Kind::clock, target_ps, reached_ps});
    }
    now_ps_ = reached_ps;
    // Seen from here: the host's clock goes on from this moment.
    if (paced_ && was_unpaced && !unpaced()) anchor_here();
}

void RunClock::turn_if_due(Steady::time_point now) {
    const bool due = turn_every_ > Steady::duration::zero() && now - last_turn_ >= turn_every_;
    if (!due && !turn_asked_) return;
    turn_asked_ = false;
    last_turn_ = now;
    paced_(now);
}

int64_t RunClock::paced_wait(int64_t target_ps) {
    const auto lead_ps = static_cast<int64_t>(static_cast<double>(lead_ps_) * speed_);
    for (;;) {
        const int64_t host_ps = host_emulated_ps();
        if (target_ps <= host_ps + lead_ps) {
            // Behind the host, the clock does not sleep: the host still has its turns.
            turn_if_due(host_now_());
            const auto lag_ps = static_cast<int64_t>(static_cast<double>(max_lag_ps) * speed_);
            if (host_ps - lag_ps <= target_ps) return target_ps;
            if (!replaying_) return host_ps - lag_ps;
            // Behind in a replay: shown late, the run unchanged.
            anchor_ps_ = target_ps;
            anchor_host_ = host_now_();
            return target_ps;
        }
        // Sleep until the target is half the lead ahead: the polls that follow run a half lead before the next sleep.
        const double wait_ns = static_cast<double>(target_ps - lead_ps / 2 - anchor_ps_) / 1000 / speed_;
        waiting_for_ps_ = target_ps;
        turn_asked_ = false;
        paced_(anchor_host_ + std::chrono::nanoseconds(static_cast<int64_t>(wait_ns)));
        last_turn_ = host_now_();
        waiting_for_ps_ = -1;
        const int64_t woke_ps = host_emulated_ps();
        if (woke_ps + lead_ps >= target_ps) return target_ps;
        // Input woke it early: live, time moves only as far as the host's; a replay sleeps on.
        if (!replaying_) return std::max(now_ps_, woke_ps);
    }
}

}  // namespace host
