#include "host/base/run_stop.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "common/output_writer.h"
#include "pc/core/fault.h"

namespace host {

namespace {
std::atomic<int> stop_status{0};
std::atomic<int> signals_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may store it");

// The first signal asks the run to stop and finish its outputs. A second one
// ends the process at once, from here: it says which outputs it cut short,
// each left as it stood (a file as NAME.partial), and the status tells of them.
void on_signal(int signal) {
    if (signals_caught.fetch_add(1) == 0) {
        stop_status.store(status_signal_base + signal);
        return;
    }
    constexpr char again[] = "korvax: stopped again while finishing; what was being written is cut short:\n";
    if (::write(STDERR_FILENO, again, sizeof again - 1) < 0) {
        // Nothing more can be done from a signal handler.
    }
    ::_exit(common::say_outputs_cut_short(STDERR_FILENO) > 0 ? status_output_failed : status_signal_base + signal);
}
}  // namespace

namespace run_stop {

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the terminal gives up, so that the run reaches its next wait.
    action.sa_flags = 0;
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

void clear() {
    stop_status.store(0);
    signals_caught.store(0);
}

void end_run_if_asked() {
    if (requested() != 0) pc::abort_run(pc::RunAborted::Reason::stopped, reason());
}

}  // namespace run_stop

void StoppableClock::wait_until(int64_t target_ps) {
    run_stop::end_run_if_asked();
    clock_.wait_until(target_ps);
}

}  // namespace host
