#pragma once

#include <cstdio>

#include "pc/host_face.h"

namespace host {

// Runs a program on a PC the host has built, turning the emulated PC's faults
// and aborts into a message and an exit status.
int run_program(pc::Pc& pc, const pc::Program& program, std::FILE* err);

}  // namespace host
