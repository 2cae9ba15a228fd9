#pragma once

#include <cstdint>
#include <vector>

#include "tools/sound/dsmf_writer.h"

// The intro's music and its space-bar effect, synthesised and composed in
// code: the same bytes on every build and every machine.
namespace tools::music {

dsmf::Module module();                // KORVAX.003, before it is written out
std::vector<uint8_t> module_bytes();  // KORVAX.003
std::vector<uint8_t> effect_bytes();  // KORVAX.005

// The far memory the module takes once loaded for a card that plays from
// the program's memory: the record, every instrument's record and data and
// every pattern block, each a far heap block of whole paragraphs behind a
// paragraph of its own.
uint32_t module_far_bytes(const dsmf::Module& module);

}  // namespace tools::music
