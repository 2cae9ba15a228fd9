#pragma once

#include "pc/pc.h"

namespace korvax {

// The error beep on the PC speaker: 300 Hz for 200 ms, then 250 Hz for
// 150 ms, then silence. Timer channel 2 makes the tone; port 61h gates it.
void error_beep(pc::Cpu& m);

}  // namespace korvax
