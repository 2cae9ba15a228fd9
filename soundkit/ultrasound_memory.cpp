/*
 * Hands out stretches of the card's memory from a list of placements kept in address order; the
 * gaps between them are the free space, so giving memory back only means dropping an entry.
 */
#include "soundkit/ultrasound_memory.h"

#include <algorithm>

namespace soundkit {

namespace {
constexpr uint32_t alignment = 32;
}

// The extra byte is added before rounding up to 32, so a length of 31 takes 32 bytes and a length
// of 32 takes 64.
uint32_t UltrasoundMemory::footprint(uint32_t length) { return (length + 1 + alignment - 1) / alignment * alignment; }

std::optional<uint32_t> UltrasoundMemory::place(pc::FarPtr record, uint32_t length) {
    // A record placed again gives up its old place first, so that room counts as free in the
    // search.
    release(record);
    const uint64_t needed = footprint(length);
    uint64_t at = 0;
    auto next = placed_.begin();
    for (;; ++next) {
        const uint64_t gap_end = next == placed_.end() ? size_ : next->address;
        if (gap_end >= at && gap_end - at >= needed) break;
        if (next == placed_.end()) return std::nullopt;
        at = next->address + footprint(next->length);
    }
    placed_.insert(next, Placement{record, static_cast<uint32_t>(at), length});
    return static_cast<uint32_t>(at);
}

void UltrasoundMemory::release(pc::FarPtr record) {
    std::erase_if(placed_, [record](const Placement& p) { return p.record == record; });
}

const UltrasoundMemory::Placement* UltrasoundMemory::find(pc::FarPtr record) const {
    const auto it =
        std::find_if(placed_.begin(), placed_.end(), [record](const Placement& p) { return p.record == record; });
    return it == placed_.end() ? nullptr : &*it;
}

// The sum of all the gaps: place can still fail when no single gap is large enough.
uint32_t UltrasoundMemory::free_bytes() const {
    uint32_t used = 0;
    for (const Placement& p : placed_) used += footprint(p.length);
    return size_ > used ? size_ - used : 0;
}

}  // namespace soundkit
