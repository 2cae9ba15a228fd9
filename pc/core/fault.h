#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace pc {

// Something the emulated program did that would have hung or crashed a real PC:
// a call to an address with no code, a free of a block the heap never gave out.
// The run ends with the message instead.
class MachineFault : public std::runtime_error {
public:
    explicit MachineFault(const std::string& what) : std::runtime_error(what) {}
};

// The host ends the run from inside a wait: the window was closed, a
// headless run reached its time limit, or the host stopped it for a reason of
// its own (a signal, an output that failed), whose status it keeps.
//
// Thrown with abort_run, which stays quiet while an abort is already
// unwinding the program: destructors on the way out still call services.
class RunAborted : public std::runtime_error {
public:
    enum class Reason { window_closed, time_limit, stopped };

    RunAborted(Reason reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

inline void abort_run(RunAborted::Reason reason, const std::string& what) {
    if (std::uncaught_exceptions() == 0) throw RunAborted(reason, what);
}

// The program called the runtime's exit: it ends here, from however deep
// inside it, with this status; the program's entry turns it into its return value.
class ProgramExit {
public:
    explicit ProgramExit(int status) : status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace pc
