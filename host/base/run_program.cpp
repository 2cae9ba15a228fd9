/*
 * Runs the program and turns the two exceptions that end it early into an exit status; only an
 * abort sets `stopped_by_host`, a fault leaves it as it was.
 */
#include "host/base/run_program.h"

#include "host/base/run_stop.h"
#include "pc/core/fault.h"

namespace host {

int run_program(pc::Pc& pc, const pc::Program& program, std::FILE* err, bool* stopped_by_host) {
    try {
        return pc.run(program);
    } catch (const pc::RunAborted& aborted) {
        if (stopped_by_host != nullptr) *stopped_by_host = true;
        if (aborted.reason() == pc::RunAborted::Reason::window_closed) return 0;
        // An abort without a text says nothing, but its status still tells.
        if (*aborted.what() != '\0') std::fprintf(err, "korvax: %s; stopped.\n", aborted.what());
        return aborted.reason() == pc::RunAborted::Reason::stopped ? run_stop::requested() : status_time_limit;
    } catch (const pc::MachineFault& fault) {
        std::fprintf(err, "korvax: the emulated PC stopped: %s\n", fault.what());
        return status_machine_fault;
    }
}

}  // namespace host
