#pragma once

#include <string>

#include "host/base/exit_status.h"
#include "pc/core/clock.h"

namespace host {

// A run the host ends before the program does: on SIGINT or SIGTERM (status
// 128 + the signal), or when an output fails (status_output_failed). It is
// asked for from anywhere, a signal handler included, and the run ends at the
// program's next wait, so that every output is finished as at any other end.
namespace run_stop {

// From now on SIGINT and SIGTERM ask for a stop; a second one ends the
// process at once, saying which outputs it cut short (each left as
// NAME.partial, or as it stood when written through), with status_output_failed
// when there were any.
void catch_signals();
void request(int status);
// The status asked for, 0 while none is.
int requested();
// What to say of it: the signal that asked, or empty (an output says its own failure).
std::string reason();
void clear();
// Ends the run (pc::abort_run) when a stop has been asked for: for the host's own waits.
void end_run_if_asked();

}  // namespace run_stop

// A clock that ends the run at its next wait once a stop is asked for.
class StoppableClock final : public pc::Clock {
public:
    explicit StoppableClock(pc::Clock& clock) : clock_(clock) {}

    int64_t now_ps() override { return clock_.now_ps(); }
    void wait_until(int64_t target_ps) override;

private:
    pc::Clock& clock_;
};

}  // namespace host
