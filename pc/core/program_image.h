#pragma once

#include <functional>

namespace pc {

// The program's own globals as DOS loads them: every run starts from the
// values they held when the process began, as a program loaded afresh does,
// so that no state of one run reaches the next.
namespace program_image {

// Adds a way back to a global's value at load; run at every load.
void keep(std::function<void()> restore);

// Puts every kept global back to its value at load (at the start of each run).
void load();

}  // namespace program_image

// Declared beside a global of the program, after it: keeps its value at load,
// for program_image::load to put back.
template <class T>
class LoadedGlobal {
public:
    explicit LoadedGlobal(T& global) {
        program_image::keep([&global, at_load = global] { global = at_load; });
    }
};

}  // namespace pc
