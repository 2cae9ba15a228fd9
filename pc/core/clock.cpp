#include "pc/core/clock.h"

#include <algorithm>

namespace pc {

RealTimeClock::RealTimeClock(InputWait wait_for_input, int64_t lead_ps, HostNow host_now)
    : wait_for_input_(std::move(wait_for_input)),
      host_now_(std::move(host_now)),
      lead_ps_(lead_ps),
      start_(host_now_()) {}

int64_t RealTimeClock::host_elapsed_ps(std::chrono::steady_clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at - start_).count() * 1000;
}

int64_t RealTimeClock::now_ps() { return now_ps_; }

void RealTimeClock::wait_until(int64_t target_ps) {
    const int64_t host = host_elapsed_ps(host_now_());
    if (target_ps <= host + lead_ps_) {
        now_ps_ = std::max({now_ps_, target_ps, host - max_lag_ps});
        return;
    }
    // Sleep until the target is half the lead ahead: then the polls that follow
    // run a whole half lead before the next sleep, not a few microseconds.
    const auto deadline = start_ + std::chrono::nanoseconds((target_ps - lead_ps_ / 2) / 1000);
    wait_for_input_(deadline);
    // Host input may end the sleep early: then time moves only as far as the host's.
    const int64_t woke = host_elapsed_ps(host_now_());
    now_ps_ = std::max(now_ps_, woke + lead_ps_ >= target_ps ? target_ps : woke);
}

}  // namespace pc
