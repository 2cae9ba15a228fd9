#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pc/core/fault.h"
#include "support/test_machine.h"
#include "vector/object_file.h"

namespace test {

// Loads `text` as KORVAX.001 on a fresh machine with the program's reader;
// `status` is what the program ended with, or 0 when the mesh was loaded.
struct ObjectLoad {
    TestMachine t;
    int status = 0;

    explicit ObjectLoad(const std::string& text, pc::MachineSettings settings = {}) : t({}, std::move(settings)) {
        t.dir.write("KORVAX.001", text);
        try {
            EXPECT_EQ(korvax::load_object(t.machine, "KORVAX.001"), 0);
        } catch (const pc::ProgramExit& exit) {
            status = exit.status();
        }
    }
    ~ObjectLoad() { korvax::release_object(t.machine); }
};

}  // namespace test
