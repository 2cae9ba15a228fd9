#pragma once

#include "pc/core/clock.h"
#include "pc/machine.h"

namespace test {

// A run of the whole program as the headless host makes it: Escape after 10 s
// of waiting for a key with none to come, and a time limit in case of a hang.
inline pc::MachineSettings headless_settings() {
    pc::MachineSettings s;
    s.idle_escape_ps = 10 * pc::ps_per_second;
    s.time_limit_ps = 600 * pc::ps_per_second;
    return s;
}

}  // namespace test
