/*
 * Hands out blocks from a list of arenas in address order, each header directly after the previous
 * arena's data. Allocating takes the first free arena that fits and splits off the rest; releasing
 * finds the arena from its far pointer and joins it with free neighbours. Both leave the list
 * covering the whole heap.
 */
#include "pc/core/far_heap.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/core/fault.h"

namespace pc {

namespace {
constexpr uint32_t paragraph_bytes = 16;

std::string far_text(FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment(), p.offset());
    return text;
}
}  // namespace

// usable_bytes rounds down to paragraphs, and one more holds the header: 64 bytes give 4 data
// paragraphs, with the header at end_segment - 5.
FarHeap::FarHeap(uint16_t end_segment, uint32_t usable_bytes) {
    const uint32_t data_paragraphs = usable_bytes / paragraph_bytes;
    const uint32_t total = data_paragraphs + 1;
    if (total > end_segment) throw MachineFault("far heap larger than conventional memory");
    whole_ = {static_cast<uint16_t>(end_segment - total), data_paragraphs, true};
    arenas_.push_back(whole_);
}

void FarHeap::release_all() { arenas_.assign(1, whole_); }

FarPtr FarHeap::allocate(uint32_t size_bytes) {
    // Counted before the size check, so refused requests use up a number too.
    if (++allocations_ == failing_allocation_) return {};
    // A request within a paragraph of 4 GiB would round up past 32 bits to a tiny block.
    if (size_bytes == 0 || size_bytes > UINT32_MAX - (paragraph_bytes - 1)) return {};
    const uint32_t wanted = (size_bytes + paragraph_bytes - 1) / paragraph_bytes;
    for (auto it = arenas_.begin(); it != arenas_.end(); ++it) {
        if (!it->free || it->paragraphs < wanted) continue;
        // Splitting needs a paragraph for the remainder's own header.
        if (it->paragraphs > wanted + 1) {
            // A 20-byte request wants 2 paragraphs; from a free arena of 10 with its header at H,
            // the rest gets header H + 3 and 7 paragraphs.
            const Arena rest{static_cast<uint16_t>(it->header_segment + 1 + wanted), it->paragraphs - wanted - 1, true};
            it->paragraphs = wanted;
            // The insertion can move the vector's storage, so the iterator is taken anew from its
            // result.
            it = arenas_.insert(it + 1, rest) - 1;
        }
        it->free = false;
        return FarPtr(static_cast<uint16_t>(it->header_segment + 1), 0);
    }
    return {};
}

std::vector<FarHeap::Arena>::iterator FarHeap::find_block(FarPtr block) {
    auto it = std::find_if(arenas_.begin(), arenas_.end(), [&](const Arena& a) {
        return !a.free && block.offset() == 0 && a.header_segment + 1 == block.segment();
    });
    if (it == arenas_.end()) {
        throw MachineFault("far heap: release of " + far_text(block) + ", which is not an allocated block");
    }
    return it;
}

void FarHeap::release(FarPtr block) {
    if (block.is_null()) return;
    auto it = find_block(block);
    it->free = true;
    // Joining the next arena first keeps the iterator valid for the join with the previous one.
    // The extra paragraph is the absorbed header.
    if (it + 1 != arenas_.end() && (it + 1)->free) {
        it->paragraphs += (it + 1)->paragraphs + 1;
        arenas_.erase(it + 1);
    }
    if (it != arenas_.begin() && (it - 1)->free) {
        (it - 1)->paragraphs += it->paragraphs + 1;
        arenas_.erase(it);
    }
}

uint32_t FarHeap::free_bytes() const {
    uint32_t largest = 0;
    for (const Arena& a : arenas_) {
        if (a.free) largest = std::max(largest, a.paragraphs);
    }
    return largest * paragraph_bytes;
}

uint32_t FarHeap::total_free_bytes() const {
    uint32_t sum = 0;
    for (const Arena& a : arenas_) {
        if (a.free) sum += a.paragraphs;
    }
    return sum * paragraph_bytes;
}

uint32_t FarHeap::blocks_in_use() const {
    return static_cast<uint32_t>(std::count_if(arenas_.begin(), arenas_.end(), [](const Arena& a) { return !a.free; }));
}

}  // namespace pc
