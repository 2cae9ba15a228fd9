#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/core/memory.h"
#include "pc/vga/vga_graphics.h"
#include "pc/vga/vga_sequencer.h"
#include "pc/vga/vga_watch.h"

namespace pc {

// Video memory: four planes of 64 KiB and the host's window onto them.
// Chain-4 sends address bits 0-1 to the plane and keeps the rest (mode 13h);
// odd/even does the same with bit 0 (text modes); otherwise a byte goes to
// every plane of the map mask at the same offset (the unchained modes).
// A range of cells (plane offsets), first to last; empty when first > last.
struct VgaCells {
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;

    bool any() const { return first <= last; }
    void add(uint32_t cell) {
        first = std::min(first, cell);
        last = std::max(last, cell);
    }
    bool overlaps(const VgaCells& other) const {
        return any() && other.any() && first <= other.last && other.first <= last;
    }
};

class VgaMemory final : public MemoryMappedDevice {
public:
    static constexpr uint32_t plane_bytes = 0x10000;

    VgaMemory(const VgaSequencer& sequencer, const VgaGraphics& graphics);

    // Follows the sequencer and graphics controller after a write to either.
    void update_addressing();
    // Follows a write of the map mask alone.
    void set_plane_mask(uint8_t planes);

    uint8_t read8(uint32_t linear) override;
    void write8(uint32_t linear, uint8_t value) override { store(linear, value); }
    void write_block(uint32_t linear, std::span<const uint8_t> bytes) override;
    void fill(uint32_t linear, uint8_t value, uint32_t count) override;

    uint8_t plane_byte(int plane, uint16_t offset) const { return cells_[offset * 4u + static_cast<unsigned>(plane)]; }
    // The four planes' bytes at one offset, plane 0 first.
    const uint8_t* cell(uint16_t offset) const { return &cells_[offset * 4u]; }
    const std::vector<uint8_t>& cells() const { return cells_; }
    // Where each write's planes are noted (VgaWatch::planes); null for nowhere.
    void set_watch(uint8_t* planes) { watch_ = planes; }
    // The cells host writes went to since whoever builds a picture from the planes last took them.
    VgaCells take_written() {
        const VgaCells was = written_;
        written_ = {};
        return was;
    }

private:
    enum class Addressing : uint8_t { chain4, odd_even, planar };

    void store(uint32_t linear, uint8_t value) {
        const uint32_t a = linear - window_first_;
        if (a >= window_size_) return;
        written_.add(host_offset(a));
        if (watch_ != nullptr) [[unlikely]] {
            store_watched(a, value);
            return;
        }
        store_at(a, value);
    }
    void store_at(uint32_t a, uint8_t value) {
        if (!plain_writes_) {
            store_general(a, value);
            return;
        }
        switch (addressing_) {
        case Addressing::chain4:
            if ((plane_mask_ >> (a & 3)) & 1) cells_[(a & 0xFFFC) * 4 + (a & 3)] = value;
            return;
        case Addressing::planar:
            store_cell(a & 0xFFFF, value * 0x01010101u, byte_mask_);
            return;
        case Addressing::odd_even:
            store_cell(a & 0xFFFE, value * 0x01010101u, byte_mask_ & odd_even_mask(a));
            return;
        }
    }
    void store_watched(uint32_t a, uint8_t value);
    void note(uint32_t offset, uint32_t mask);
    void store_cell(uint32_t offset, uint32_t data, uint32_t mask);
    void store_general(uint32_t a, uint8_t value);
    uint32_t load_cell(uint32_t offset) const;
    static uint32_t odd_even_mask(uint32_t a) { return (a & 1) != 0 ? 0xFF00FF00u : 0x00FF00FFu; }
    uint32_t host_offset(uint32_t a) const;
    uint32_t host_write_mask(uint32_t a) const;

    const VgaSequencer& sequencer_;
    const VgaGraphics& graphics_;
    std::vector<uint8_t> cells_;  // offset * 4 + plane
    uint32_t latch_ = 0;
    uint32_t window_first_ = 0xB8000;
    uint32_t window_size_ = 0x8000;
    Addressing addressing_ = Addressing::odd_even;
    bool plain_writes_ = true;  // write mode 0 with nothing on but the map mask
    uint8_t plane_mask_ = 0x0F;
    uint32_t byte_mask_ = 0xFFFFFFFFu;  // the map mask as bytes of a cell
    VgaCells written_;
    uint8_t* watch_ = nullptr;
};

}  // namespace pc
