/*
 * Publishes host::run_window through a constant table with a C name.
 */
#include "host/host_modules.h"
#include "host/window.h"

extern "C" [[gnu::visibility("default")]] const host::modules::WindowModule korvax_window_module{&host::run_window};
