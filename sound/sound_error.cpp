/*
 * Keeps the last error code in program memory; successful loads do not reset it, so check for a
 * null result first.
 */
#include "sound/sound_error.h"

namespace korvax {

namespace {
pc::FarPtr sound_error_variable(pc::Cpu& m) { return m.program_data("sound_error", 2); }
}  // namespace

uint16_t sound_error(pc::Cpu& m) { return m.memory().read16(sound_error_variable(m)); }

void set_sound_error(pc::Cpu& m, uint16_t code) { m.memory().write16(sound_error_variable(m), code); }

}  // namespace korvax
