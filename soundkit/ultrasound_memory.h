#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/pc.h"

namespace soundkit {

// Where the kit has put samples in the Gravis Ultrasound's memory: first
// fit, each sample with a byte after it for the card's interpolation to
// reach into.
class UltrasoundMemory {
public:
    struct Placement {
        pc::FarPtr record;
        uint32_t address = 0;
        uint32_t length = 0;  // of the sample itself
    };

    void set_size(uint32_t bytes) { size_ = bytes; }
    uint32_t size() const { return size_; }
    // A place for `length` bytes, or nothing when there is no room.
    std::optional<uint32_t> place(pc::FarPtr record, uint32_t length);
    void release(pc::FarPtr record);
    const Placement* find(pc::FarPtr record) const;
    uint32_t free_bytes() const;

private:
    static uint32_t footprint(uint32_t length);

    uint32_t size_ = 0;
    std::vector<Placement> placed_;  // by address
};

}  // namespace soundkit
