#pragma once

#include <cstdio>

#include "host/base/options.h"
#include "pc/host_face.h"

// The window host as a module of korvax's own, over SDL2 and Xlib, loaded
// when a run opens a window: its run, in one table under a C name.
namespace host {
struct WindowModule {
    int (*run_window)(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err);
};
}  // namespace host

extern "C" const host::WindowModule korvax_window_module;
