#pragma once

#include <cstdio>

#include "pc/host_face.h"

namespace host {

// Runs a program on a PC the host has built, turning the emulated PC's faults
// and aborts into a message and an exit status; `stopped_by_host`, when
// given, is set when the host ended the run before the program did.
int run_program(pc::Pc& pc, const pc::Program& program, std::FILE* err, bool* stopped_by_host = nullptr);

}  // namespace host
