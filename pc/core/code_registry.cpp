/*
 * Keeps one list of routines, each with an address and a name, and searches it in order for every
 * lookup. Routines are either placed at an exact address or given the slot after the highest one
 * used in their segment, and registering the same one again swaps its body in place.
 */
#include "pc/core/code_registry.h"

#include <algorithm>

#include "pc/core/fault.h"

namespace pc {

namespace {
// Each entry point takes a slot this wide, as a small stub would.
constexpr uint16_t slot_bytes = 16;
}  // namespace

FarPtr CodeRegistry::place(FarPtr address, std::string name, Routine routine) {
    for (Entry& e : entries_) {
        if (e.address == address || e.name == name) {
            // Only a match of both address and name counts as the same routine; sharing just one
            // of them is a conflict.
            if (e.address != address || e.name != name) throw MachineFault("code address or name taken: " + name);
            e.routine = std::move(routine);
            return address;
        }
    }
    entries_.push_back({address, std::move(name), std::move(routine)});
    return address;
}

FarPtr CodeRegistry::add(uint16_t segment, uint16_t offset_limit, std::string name, Routine routine) {
    // Held in 32 bits so that a routine at offset 0xFFF0 gives 0x10000, which fails the limit
    // check below instead of wrapping to 0.
    uint32_t next_offset = slot_bytes;  // offset 0 stays unused, so no routine is ever at a null-looking address
    for (Entry& e : entries_) {
        if (e.address.segment() != segment) continue;
        if (e.name == name) {
            e.routine = std::move(routine);
            return e.address;
        }
        // Routines set by place() count too, and gaps below the highest are not reused: with
        // offsets 0x10 and 0x40 taken, the next is 0x50.
        next_offset = std::max<uint32_t>(next_offset, e.address.offset() + slot_bytes);
    }
    if (next_offset + slot_bytes > offset_limit) throw MachineFault("code segment full at " + name);
    const FarPtr address(segment, static_cast<uint16_t>(next_offset));
    entries_.push_back({address, std::move(name), std::move(routine)});
    return address;
}

const CodeRegistry::Routine* CodeRegistry::find(FarPtr address) const {
    for (const Entry& e : entries_) {
        if (e.address == address) return &e.routine;
    }
    return nullptr;
}

FarPtr CodeRegistry::address_of(std::string_view name) const {
    // Names are unique only within a segment for add(), so a name used in two segments gives the
    // one registered first.
    for (const Entry& e : entries_) {
        if (e.name == name) return e.address;
    }
    return {};
}

std::string_view CodeRegistry::name_of(FarPtr address) const {
    for (const Entry& e : entries_) {
        if (e.address == address) return e.name;
    }
    return {};
}

}  // namespace pc
