#pragma once

#include "pc/pc.h"

namespace host {

// A test card for the display path, run on the emulated PC instead of the
// intro: mode 13h with the sixteen standard colours as bars, a grey ramp and
// a white frame. It waits for a key and returns 0.
int run_test_picture(pc::Cpu& m);

}  // namespace host
