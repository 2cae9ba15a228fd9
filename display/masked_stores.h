#pragma once

#include <array>
#include <cstdint>

#include "display/video_window.h"
#include "pc/pc.h"

namespace korvax::video_window {

// Stores of one colour, each to a byte offset under a map mask of its own,
// where no two reach the same plane of the same offset: their order shows
// nowhere, so they are made grouped by mask, each mask written once for all
// its stores rather than once a store.
class MaskedStores {
public:
    // The most a text line (99 glyphs of three groups a row) or a triangle (two edges a row) adds.
    static constexpr int capacity = 99 * 14 * 3;

    // Adds the store when `wanted`, without a branch on it: the triangle's edges fall as they will.
    void add_if(bool wanted, uint16_t offset, uint8_t planes) {
        const auto p = static_cast<size_t>(planes & 0x0F);
        int& count = counts_[p];
        if (count == capacity) [[unlikely]]
            return;  // past what any caller adds
        buckets_[p][static_cast<size_t>(count)] = offset;
        count += wanted ? 1 : 0;
    }
    void add(uint16_t offset, uint8_t planes) { add_if(true, offset, planes); }

    // set_mask(planes) for each mask in turn, lowest first, then its stores; the batch is empty again after.
    template <class SetMask>
    void flush(pc::Cpu& m, uint8_t colour, SetMask&& set_mask) {
        for (size_t planes = 1; planes < 16; ++planes) {
            const int count = counts_[planes];
            if (count == 0) continue;
            set_mask(static_cast<uint8_t>(planes));
            for (int i = 0; i < count; ++i) store(m, buckets_[planes][static_cast<size_t>(i)], colour);
            counts_[planes] = 0;
        }
        counts_[0] = 0;
    }

private:
    std::array<int, 16> counts_{};
    std::array<std::array<uint16_t, capacity>, 16> buckets_;
};

}  // namespace korvax::video_window
