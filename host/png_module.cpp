/*
 * Exports two of the host's functions as one constant table under an unmangled name.
 */
#include "host/host_modules.h"
#include "host/png_file.h"

extern "C" [[gnu::visibility("default")]] const host::modules::PngModule korvax_png_module{&host::write_png,
                                                                                           &host::encode_png_fast};
