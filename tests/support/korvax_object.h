#pragma once

#include <filesystem>

#include "support/test_machine.h"

namespace test {

// The intro's own object file, put where a run of the whole program reads it.
inline void put_korvax_object(const TempDir& dir) {
    std::filesystem::copy_file(KORVAX_OBJECT_FILE, dir.path() / "KORVAX.001");
}

}  // namespace test
