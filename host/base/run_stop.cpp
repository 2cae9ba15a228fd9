#include "host/base/run_stop.h"

#include <signal.h>

#include <atomic>

#include "pc/core/fault.h"

namespace host {

namespace {
std::atomic<int> stop_status{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may store it");

void on_signal(int signal) { stop_status.store(status_signal_base + signal); }
}  // namespace

namespace run_stop {

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the terminal gives up, so that the run reaches its next wait.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void request(int status) {
    int none = 0;
    stop_status.compare_exchange_strong(none, status);
}

int requested() { return stop_status.load(); }

std::string reason() {
    switch (requested()) {
    case status_signal_base + SIGINT:
        return "interrupted (SIGINT)";
    case status_signal_base + SIGTERM:
        return "terminated (SIGTERM)";
    default:
        return {};
    }
}

void clear() { stop_status.store(0); }

void end_run_if_asked() {
    if (requested() != 0) pc::abort_run(pc::RunAborted::Reason::stopped, reason());
}

}  // namespace run_stop

void StoppableClock::wait_until(int64_t target_ps) {
    run_stop::end_run_if_asked();
    clock_.wait_until(target_ps);
}

}  // namespace host
