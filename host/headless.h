#pragma once

#include <cstdio>

#include "host/options.h"
#include "host/run_stop.h"
#include "pc/host_face.h"

namespace host {

// Runs the program headless on a fresh PC (or the test card, when the options
// ask for it) and returns the exit status.
int run_headless(const HostOptions& options, const pc::Program& program, std::FILE* in, std::FILE* out, std::FILE* err);

// Runs a program on a PC the host has built, turning the emulated PC's faults
// and aborts into a message and an exit status; `stopped_by_host`, when
// given, is set when the host ended the run before the program did.
int run_program(pc::Pc& pc, const pc::Program& program, std::FILE* err, bool* stopped_by_host = nullptr);

// The program a run of these options runs: the test card, or the program itself.
pc::Program program_to_run(const HostOptions& options, const pc::Program& program);

}  // namespace host
