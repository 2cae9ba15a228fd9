#pragma once

#include <cstdio>

#include "host/base/options.h"
#include "pc/host_face.h"

namespace host {

// Runs the program in an SDL2 window on the host's clock and returns the exit status. Frames appear
// at their retraces; keys typed in the window reach the BIOS; closing the
// window ends the run at once. Console text goes to `out`; the dialog reads
// the terminal's standard input as well as the window's keys.
int run_window(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err);

}  // namespace host
