#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The loaders' shared error code: one 16-bit global of the program, 0 at
// start, set when a loader returns null.
namespace sound_error_code {
constexpr uint16_t none = 0;
constexpr uint16_t no_system_memory = 1;
constexpr uint16_t no_card_memory = 2;
constexpr uint16_t file_not_found = 3;
constexpr uint16_t invalid_format = 4;
constexpr uint16_t file_damaged = 5;
}  // namespace sound_error_code

uint16_t sound_error(pc::Cpu& m);
void set_sound_error(pc::Cpu& m, uint16_t code);

}  // namespace korvax
