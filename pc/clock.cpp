/*
 * Maps the host's steady clock to emulated picoseconds, letting a wait run ahead of the host by up
 * to the lead while time never falls back.
 */
#include "pc/clock.h"

#include <algorithm>

namespace pc {

RealTimeClock::RealTimeClock(InputWait wait_for_input, int64_t lead_ps)
    : wait_for_input_(std::move(wait_for_input)), lead_ps_(lead_ps), start_(std::chrono::steady_clock::now()) {}

int64_t RealTimeClock::host_elapsed_ps() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() * 1000;
}

int64_t RealTimeClock::now_ps() {
    now_ps_ = std::max(now_ps_, host_elapsed_ps());
    return now_ps_;
}

void RealTimeClock::wait_until(int64_t target_ps) {
    const int64_t host = host_elapsed_ps();
    // With a lead of 2 ms and the host at 10 ms, a target of 11.5 ms is reached without sleeping,
    // while one of 15 ms sleeps until 13 ms.
    if (target_ps <= host + lead_ps_) {
        now_ps_ = std::max({now_ps_, host, target_ps});
        return;
    }
    const auto deadline = start_ + std::chrono::nanoseconds((target_ps - lead_ps_) / 1000);
    wait_for_input_(deadline);
    now_ps_ = std::max(now_ps_, host_elapsed_ps());
    // Back in time for the event (within the lead): let emulated time reach it.
    if (host_elapsed_ps() + lead_ps_ >= target_ps) now_ps_ = std::max(now_ps_, target_ps);
}

}  // namespace pc
