#pragma once

#include "support/korvax_object.h"
#include "support/korvax_pictures.h"
#include "support/sound_files.h"
#include "support/test_machine.h"

namespace test {

// The five data files, where a run of the whole program reads them: the
// intro's object, the two small pictures, the music and the effect.
inline void put_data_files(const TempDir& dir) {
    put_korvax_object(dir);
    put_korvax_pictures(dir);
    write_sound_files(dir);
}

}  // namespace test
