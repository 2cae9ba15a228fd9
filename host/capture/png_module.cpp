/*
 * Fills the module's table with the two PNG functions, in the order PngModule declares them.
 */
#include "host/capture/png_module.h"

#include "host/capture/png_file.h"

extern "C"
    [[gnu::visibility("default")]] const host::PngModule korvax_png_module{&host::write_png, &host::encode_png_fast};
