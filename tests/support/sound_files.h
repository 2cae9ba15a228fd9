#pragma once

#include "support/test_machine.h"
#include "tools/music/music.h"

namespace test {

// The music and the effect the program loads, put where it looks for them.
inline void write_sound_files(const TempDir& dir) {
    dir.write("KORVAX.003", tools::music::module_bytes());
    dir.write("KORVAX.005", tools::music::effect_bytes());
}

}  // namespace test
