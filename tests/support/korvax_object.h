#pragma once

#include <filesystem>

#include "support/test_machine.h"
#include "vector/light.h"
#include "vector/object_file.h"
#include "vector/renderer.h"
#include "vector/trig_tables.h"

namespace test {

// The intro's own object file, put where a run of the whole program reads it.
inline void put_korvax_object(const TempDir& dir) {
    std::filesystem::copy_file(KORVAX_OBJECT_FILE, dir.path() / "KORVAX.001");
}

// The intro's object loaded and made ready as the driver readies it for the
// show: tables, normals, light, and the renderer's boxes starting from the whole page.
inline void load_korvax_object_for_show(const TempDir& dir, pc::Machine& m) {
    put_korvax_object(dir);
    korvax::load_object(m, "KORVAX.001");
    korvax::previous_box = korvax::clear_box = korvax::full_screen_box;
    korvax::build_trig_tables();
    korvax::compute_face_normals();
    korvax::set_light();
    korvax::reset_current_box();
}

}  // namespace test
