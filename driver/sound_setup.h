#pragma once

#include "pc/pc.h"

namespace korvax {

// Runs the five-menu dialog and fills the 8-byte setup record at `record`,
// which starts zero-filled. False when the console input ends before every
// question is answered; nothing has been written then.
bool run_sound_setup(pc::Cpu& m, pc::FarPtr record);

// SOUND.CFG in the current directory, the record as one 8-byte block.
void write_setup_file(pc::Cpu& m, pc::FarPtr record);
// 0 when 8 bytes were read back into the record, 1 otherwise.
int read_setup_file(pc::Cpu& m, pc::FarPtr record);

}  // namespace korvax
