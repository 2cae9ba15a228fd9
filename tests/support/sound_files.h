#pragma once

#include "support/test_machine.h"
#include "tools/sound/interim_sound.h"

namespace test {

// The music and the effect the program loads, put where it looks for them.
inline void write_sound_files(const TempDir& dir) {
    dir.write("KORVAX.003", tools::interim::module_bytes());
    dir.write("KORVAX.005", tools::interim::effect_bytes());
}

}  // namespace test
