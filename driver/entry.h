#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The program: runs every stage of the intro in its fixed order and returns
// the exit status (0 after the normal end, 1 after a setup, sound-kit,
// loader or picture failure). It reads no arguments and no environment.
int korvax_main(pc::Cpu& m);

// Waits for a key through the BIOS: its ASCII code when it has one (space is
// 32, Escape 27), otherwise the whole key word (scan code high, 0 low).
uint16_t read_key(pc::Cpu& m);

}  // namespace korvax
