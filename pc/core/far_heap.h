#pragma once

#include <cstdint>
#include <vector>

#include "pc/core/far_ptr.h"

namespace pc {

// DOS-style far heap over conventional memory: blocks are whole paragraphs,
// each behind a one-paragraph arena header, handed out first fit. A block
// starts at offset 0 of its own segment, so 64 000 bytes are addressable
// from one far pointer.
class FarHeap {
public:
    // The heap ends at end_segment; usable_bytes is what the whole heap offers
    // to a single allocation while it is empty.
    FarHeap(uint16_t end_segment, uint32_t usable_bytes);

    // Null when size_bytes is 0 or no free block is large enough.
    FarPtr allocate(uint32_t size_bytes);
    // Null is ignored; anything else must be a block this heap gave out.
    void release(FarPtr block);

    // The largest allocation that would succeed now.
    uint32_t free_bytes() const;
    // The sum of all free space, headers not counted.
    uint32_t total_free_bytes() const;
    uint32_t blocks_in_use() const;

    // Every block released at once, as DOS frees a program's memory when it ends.
    void release_all();

    // For tests that inject faults: the allocations asked for so far, and
    // the one numbered `allocation` (counted as allocations() counts; 0 for
    // none) fails as if the heap were full.
    uint64_t allocations() const { return allocations_; }
    void fail_allocation(uint64_t allocation) { failing_allocation_ = allocation; }

private:
    struct Arena {
        uint16_t header_segment;  // the data starts one paragraph later
        uint32_t paragraphs;      // data paragraphs, header excluded
        bool free;
    };

    std::vector<Arena>::iterator find_block(FarPtr block);

    std::vector<Arena> arenas_;  // in address order, covering the heap exactly
    Arena whole_{};              // the heap while it is empty
    uint64_t allocations_ = 0;
    uint64_t failing_allocation_ = 0;
};

}  // namespace pc
