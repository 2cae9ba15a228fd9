/*
 * Exports a constant one-entry table pointing at run_window, under an unmangled name.
 */
#include "host/window/window_module.h"

#include "host/window/window.h"

extern "C" [[gnu::visibility("default")]] const host::WindowModule korvax_window_module{&host::run_window};
