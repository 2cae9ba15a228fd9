#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

namespace pc {

// What a mapped device lets Memory write by itself, without a call: while
// `cells` is set, a byte at window address a (below `count`) goes to the four
// bytes of cell a under `lanes`, unless the cell is one the device guards.
// The device keeps it up to date: the unchained VGA's planes under its map
// mask, a write there being all the device would do with it.
struct DirectLanes {
    uint8_t* cells = nullptr;  // cell i at cells + 4 * i
    uint32_t first_linear = 0;
    uint32_t count = 0;  // 0 while every write needs the device
    uint32_t lanes = 0;  // the mask, as bytes of a cell
    uint32_t guard_first = 0;
    uint32_t guard_count = 0;

    // Whether window addresses [a, a + n) are all here and none is guarded; an address below the window wraps past it.
    bool takes(uint32_t a, uint32_t n) const {
        return a < count && n <= count - a && (a >= guard_first + guard_count || a + n <= guard_first);
    }
};

// A device that answers for a range of the address space instead of RAM (the VGA window).
class MemoryMappedDevice {
public:
    virtual ~MemoryMappedDevice() = default;
    // Where Memory may write without calling write8 or fill; null for nowhere.
    virtual const DirectLanes* direct_lanes() const { return nullptr; }
    virtual uint8_t read8(uint32_t linear) = 0;
    virtual void write8(uint32_t linear, uint8_t value) = 0;
    // Block forms for the bulk copies and fills; the defaults go byte by byte.
    virtual void write_block(uint32_t linear, std::span<const uint8_t> bytes);
    virtual void fill(uint32_t linear, uint8_t value, uint32_t count);
};

// The first megabyte of the real-mode address space: RAM below the video window,
// the window itself (handed to a mapped device), ROM above it.
class Memory {
public:
    static constexpr uint32_t size_bytes = 1u << 20;

    Memory();

    uint8_t read8(FarPtr p) { return read_linear(p.linear()); }
    void write8(FarPtr p, uint8_t value) { write_linear(p.linear(), value); }
    // Multi-byte values are little-endian and stay inside the pointer's segment.
    uint16_t read16(FarPtr p) {
        if (!plain_ram(p, 2)) [[unlikely]]
            return static_cast<uint16_t>(read8(p) | read8(p + 1) << 8);
        return static_cast<uint16_t>(bytes_[p.linear()] | bytes_[p.linear() + 1] << 8);
    }
    void write16(FarPtr p, uint16_t value) {
        if (!plain_ram(p, 2)) [[unlikely]] {
            write8(p, static_cast<uint8_t>(value));
            write8(p + 1, static_cast<uint8_t>(value >> 8));
            return;
        }
        bytes_[p.linear()] = static_cast<uint8_t>(value);
        bytes_[p.linear() + 1] = static_cast<uint8_t>(value >> 8);
    }
    uint32_t read32(FarPtr p) {
        if (!plain_ram(p, 4)) [[unlikely]]
            return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16;
        const uint8_t* b = &bytes_[p.linear()];
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    void write32(FarPtr p, uint32_t value) {
        if (!plain_ram(p, 4)) [[unlikely]] {
            write16(p, static_cast<uint16_t>(value));
            write16(p + 2, static_cast<uint16_t>(value >> 16));
            return;
        }
        uint8_t* b = &bytes_[p.linear()];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    FarPtr read_far(FarPtr p) { return FarPtr::from_u32(read32(p)); }
    void write_far(FarPtr p, FarPtr value) { write32(p, value.to_u32()); }

    void read_block(FarPtr p, std::span<uint8_t> out);
    void write_block(FarPtr p, std::span<const uint8_t> bytes);
    // rep stosb: a run inside the video window reaches it in one pass, or goes to the device whole.
    void fill(FarPtr p, uint8_t value, uint32_t count) {
        const uint32_t linear = p.linear();
        const uint32_t a = linear - direct_->first_linear;
        if (direct_->takes(a, count) && direct_->lanes == 0xFFFFFFFFu && p.offset() + count <= 0x10000u) [[likely]] {
            fill_cells(direct_->cells + a * 4, value, count);
            return;
        }
        if (count != 0 && p.offset() + count <= 0x10000u && in_video_window(linear) &&
            in_video_window(linear + count - 1)) {
            video_->fill(linear, value, count);
            return;
        }
        fill_runs(p, value, count);
    }

    uint8_t read_linear(uint32_t linear) {
        linear &= size_bytes - 1;
        if (in_video_window(linear)) return video_->read8(linear);
        return bytes_[linear];
    }
    void write_linear(uint32_t linear, uint8_t value) {
        linear &= size_bytes - 1;
        if (const uint32_t a = linear - direct_->first_linear;
            a < direct_->count && a - direct_->guard_first >= direct_->guard_count) {
            uint8_t* cell = direct_->cells + a * 4;
            uint32_t lanes;
            std::memcpy(&lanes, cell, 4);
            lanes = (lanes & ~direct_->lanes) | (value * 0x01010101u & direct_->lanes);
            std::memcpy(cell, &lanes, 4);
            return;
        }
        if (in_video_window(linear)) {
            video_->write8(linear, value);
            return;
        }
        if (linear >= memory_map::rom_first) return;  // ROM ignores writes
        bytes_[linear] = value;
    }

    // Host view of plain RAM, for code that streams through records and sample data.
    // Faults unless [p, p + count) is RAM inside one segment.
    std::span<uint8_t> ram(FarPtr p, uint32_t count);

    // Puts bytes into ROM, where the program can read but not write them.
    void load_rom(uint32_t linear, std::span<const uint8_t> bytes);

    void map_video_window(MemoryMappedDevice* device) {
        video_ = device;
        const DirectLanes* direct = device != nullptr ? device->direct_lanes() : nullptr;
        direct_ = direct != nullptr ? direct : &no_direct_lanes;
    }

private:
    bool in_video_window(uint32_t linear) const {
        return video_ != nullptr && linear >= memory_map::video_window_first && linear <= memory_map::video_window_last;
    }
    // [p, p + count) is RAM below the video window, inside p's segment: the common case, byte by byte in place.
    static bool plain_ram(FarPtr p, uint32_t count) {
        return p.offset() <= 0x10000u - count && p.linear() + count <= memory_map::video_window_first;
    }
    // Calls run(linear, count) for each piece of [p, p + total) that does not wrap its segment.
    template <typename Run>
    void for_each_run(FarPtr p, uint32_t total, Run run);
    void fill_runs(FarPtr p, uint8_t value, uint32_t count);

    // A span's few cells stored in place, a page's with memset.
    static void fill_cells(uint8_t* cells, uint8_t value, uint32_t count) {
        if (count > 16) {
            std::memset(cells, value, static_cast<size_t>(count) * 4);
            return;
        }
        const uint64_t eight = value * 0x0101010101010101ull;
        for (; count >= 2; count -= 2, cells += 8) std::memcpy(cells, &eight, 8);
        if (count != 0) std::memcpy(cells, &eight, 4);
    }

    static constexpr DirectLanes no_direct_lanes{};
    std::vector<uint8_t> bytes_;
    MemoryMappedDevice* video_ = nullptr;
    const DirectLanes* direct_ = &no_direct_lanes;
};

}  // namespace pc
