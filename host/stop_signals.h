#pragma once

#include "pc/core/clock.h"

namespace host {

// SIGINT and SIGTERM end a run as closing the window does: the host notices
// them where it waits, winds the run down with every output file finished,
// and exits with 128 + the signal's number.
void catch_stop_signals();
// The signal that asked the run to stop, or 0.
int stop_signal();
// Exit status of a run stopped by that signal.
inline int stopped_status(int signal) { return 128 + signal; }
// Ends the run (pc::abort_run) when a stop signal has come.
void end_run_if_signalled();

// The virtual clock of a headless run, which also notices the stop signals
// while the program computes or waits.
class SignalledVirtualClock final : public pc::Clock {
public:
    int64_t now_ps() override { return clock_.now_ps(); }
    void wait_until(int64_t target_ps) override {
        end_run_if_signalled();
        clock_.wait_until(target_ps);
    }

private:
    pc::VirtualClock clock_;
};

}  // namespace host
