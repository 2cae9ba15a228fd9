#pragma once

#include "pc/pc.h"

namespace korvax {

// A second program beside the intro: a test card for the display path, run
// on the emulated PC instead of it (--test-picture): mode 13h with the
// sixteen standard colours as bars, a grey ramp and a white frame. It waits
// for a key and returns 0.
int run_test_picture(pc::Cpu& m);

}  // namespace korvax
