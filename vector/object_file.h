#pragma once

#include <cstdint>

#include "crt/crt.h"
#include "pc/pc.h"

namespace korvax {

// Reads the object file into `mesh` and returns 0. It returns only with a
// good mesh: when the file cannot be opened, breaks a rule of object_rules.h
// or the memory runs out, it prints one line and ends the program with
// status 1 (through the runtime's exit).
int load_object(pc::Cpu& m, const char* name);

// One signed decimal number, 16-bit and wrapping. White space and comments do
// not separate numbers; any other non-digit ends one and is consumed. No
// digits read as 0.
int16_t read_number(pc::Cpu& m, pc::CrtFile* file);

// The next character that is neither white space nor inside a "*" comment
// (which runs to the end of its line); crt_eof at the end of the file.
int next_significant_char(pc::Cpu& m, pc::CrtFile* file);

// Frees every corner list, then the face array, then the vertex array.
void release_object(pc::Cpu& m);

}  // namespace korvax
