#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "pc/core/far_ptr.h"

namespace pc {

// Gives every entry point that emulated memory or the vector table can refer
// to (BIOS handlers, the program's interrupt handler and far callbacks, the
// sound kit's routines) an address in an emulated code segment. Vectors and
// far-routine fields hold these addresses; calls are looked up here, so no
// host pointer is ever stored in emulated memory.
class CodeRegistry {
public:
    using Routine = std::function<void()>;

    // Places a routine at an exact address (the BIOS's fixed entry points).
    FarPtr place(FarPtr address, std::string name, Routine routine);
    // Gives the routine the next free address in the segment; a name already
    // registered there keeps its address and takes the new body.
    FarPtr add(uint16_t segment, uint16_t offset_limit, std::string name, Routine routine);

    const Routine* find(FarPtr address) const;
    FarPtr address_of(std::string_view name) const;  // null when unknown
    std::string_view name_of(FarPtr address) const;  // empty when unknown

private:
    struct Entry {
        FarPtr address;
        std::string name;
        Routine routine;
    };
    std::deque<Entry> entries_;  // a deque keeps a running routine in place while others are added
};

}  // namespace pc
