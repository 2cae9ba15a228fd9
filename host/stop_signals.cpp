#include "host/stop_signals.h"

#include <signal.h>

#include <atomic>

#include "pc/core/fault.h"

namespace host {

namespace {
std::atomic<int> caught_signal{0};

extern "C" void note_stop_signal(int signal) { caught_signal.store(signal); }
}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read of standard input returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() { return caught_signal.load(); }

void end_run_if_signalled() {
    if (stop_signal() != 0) pc::abort_run(pc::RunAborted::Reason::interrupted, "stopped by a signal");
}

}  // namespace host
