#pragma once

#include <cstdio>

#include "host/base/options.h"
#include "host/base/run_stop.h"
#include "pc/host_face.h"

namespace host {

// Runs the program headless on a fresh PC and returns the exit status.
int run_headless(const HostOptions& options, const pc::Program& program, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace host
