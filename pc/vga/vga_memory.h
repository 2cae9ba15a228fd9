#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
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
class VgaMemory final : public MemoryMappedDevice {
public:
    static constexpr uint32_t plane_bytes = 0x10000;

    VgaMemory(const VgaSequencer& sequencer, const VgaGraphics& graphics);
    VgaMemory(const VgaMemory&) = delete;  // what Memory writes in place points into its cells
    VgaMemory& operator=(const VgaMemory&) = delete;

    // Follows the sequencer and graphics controller after a write to either.
    void update_addressing();
    // Follows a write of the map mask alone.
    void set_plane_mask(uint8_t planes) {
        plane_mask_ = planes & 0x0F;
        byte_mask_ = plane_bytes_table[plane_mask_];
        direct_.lanes = byte_mask_;
    }
    // While the writes are plain unchained ones, Memory makes them itself.
    const DirectLanes* direct_lanes() const override { return &direct_; }

    uint8_t read8(uint32_t linear) override;
    void write8(uint32_t linear, uint8_t value) override {
        const uint32_t a = linear - window_first_;
        if (plain_planar_ && a < window_size_) [[likely]] {  // the unchained modes' drawing
            store_cell(a & 0xFFFF, value * 0x01010101u, byte_mask_);
            return;
        }
        store(linear, value);
    }
    void write_block(uint32_t linear, std::span<const uint8_t> bytes) override;
    void fill(uint32_t linear, uint8_t value, uint32_t count) override;

    uint8_t plane_byte(int plane, uint16_t offset) const { return cells_[offset * 4u + static_cast<unsigned>(plane)]; }
    // The four planes' bytes at one offset, plane 0 first.
    const uint8_t* cell(uint16_t offset) const { return &cells_[offset * 4u]; }
    const std::vector<uint8_t>& cells() const { return cells_; }
    // The planes' bytes at offsets [first, first + count) made those of another memory.
    void copy_cells(const VgaMemory& from, uint32_t first, uint32_t count) {
        std::memcpy(&cells_[first * 4], &from.cells_[first * 4], static_cast<size_t>(count) * 4);
    }
    // Where each write's planes are noted (VgaWatch::planes); null for nowhere.
    void set_watch(uint8_t* planes) {
        watch_ = planes;
        update_plain_planar();
    }
    // Calls before_change once, just before the first host write that changes
    // a cell at an offset in [first, first + count): whoever still needs those
    // cells as they are (a picture not yet built) takes them then.
    void guard(uint32_t first, uint32_t count) {
        direct_.guard_first = first;
        direct_.guard_count = count;
    }
    void unguard() { direct_.guard_count = 0; }
    void on_guarded_change(std::function<void()> before_change) { before_change_ = std::move(before_change); }

private:
    enum class Addressing : uint8_t { chain4, odd_even, planar };

    // Bit p of a plane set: byte p of a cell.
    static constexpr std::array<uint32_t, 16> plane_bytes_table = [] {
        std::array<uint32_t, 16> table{};
        for (unsigned planes = 0; planes < 16; ++planes) {
            for (int p = 0; p < 4; ++p) {
                if ((planes >> p) & 1) table[planes] |= 0xFFu << (8 * p);
            }
        }
        return table;
    }();
    static uint32_t spread(uint8_t planes) { return plane_bytes_table[planes & 0x0F]; }

    void store(uint32_t linear, uint8_t value) {
        const uint32_t a = linear - window_first_;
        if (a >= window_size_) return;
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
            if ((plane_mask_ >> (a & 3)) & 1) {
                uint8_t& cell_byte = cells_[(a & 0xFFFC) * 4 + (a & 3)];
                if (cell_byte == value) return;
                check_guard(a & 0xFFFC);
                cell_byte = value;
            }
            return;
        case Addressing::planar:
            store_cell(a & 0xFFFF, value * 0x01010101u, byte_mask_);
            return;
        case Addressing::odd_even:
            store_cell(a & 0xFFFE, value * 0x01010101u, byte_mask_ & odd_even_mask(a));
            return;
        }
    }
    void store_cell(uint32_t offset, uint32_t data, uint32_t mask) {
        uint8_t* p = &cells_[offset * 4];
        uint32_t cell;
        std::memcpy(&cell, p, 4);
        const uint32_t next = (cell & ~mask) | (data & mask);
        if (next == cell) return;
        if (offset - direct_.guard_first < direct_.guard_count) [[unlikely]] {
            store_guarded(offset, next);  // out of line, so that the common store keeps no frame
            return;
        }
        std::memcpy(p, &next, 4);
    }
    // One unsigned comparison: an offset below the first wraps to a huge distance.
    void check_guard(uint32_t offset) {
        if (offset - direct_.guard_first < direct_.guard_count) [[unlikely]]
            guarded_change();
    }
    void guarded_change();
    [[gnu::noinline]] void store_guarded(uint32_t offset, uint32_t cell);
    void check_guard_fill(uint32_t a, uint32_t count, uint8_t value);
    void store_watched(uint32_t a, uint8_t value);
    void note(uint32_t offset, uint32_t mask);
    void store_general(uint32_t a, uint8_t value);
    void update_plain_planar() {
        plain_planar_ = plain_writes_ && addressing_ == Addressing::planar && watch_ == nullptr;
        direct_.cells = cells_.data();
        direct_.first_linear = window_first_;
        direct_.count = plain_planar_ ? std::min(window_size_, plane_bytes) : 0;
        direct_.lanes = byte_mask_;
    }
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
    bool plain_writes_ = true;   // write mode 0 with nothing on but the map mask
    bool plain_planar_ = false;  // and unchained, unwatched: a byte goes to the map mask's planes, nothing else
    uint8_t plane_mask_ = 0x0F;
    uint32_t byte_mask_ = 0xFFFFFFFFu;  // the map mask as bytes of a cell
    DirectLanes direct_;                // the plain writes Memory makes itself, and the guarded cells
    std::function<void()> before_change_;
    uint8_t* watch_ = nullptr;
};

}  // namespace pc
