#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

namespace pc {

// A device that answers for a range of the address space instead of RAM (the VGA window).
class MemoryMappedDevice {
public:
    virtual ~MemoryMappedDevice() = default;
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
    // rep stosb: a run inside the video window goes to the device whole, in one call.
    void fill(FarPtr p, uint8_t value, uint32_t count) {
        const uint32_t linear = p.linear();
        if (count != 0 && p.offset() + count <= 0x10000u && in_video_window(linear) &&
            in_video_window(linear + count - 1)) [[likely]] {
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

    void map_video_window(MemoryMappedDevice* device) { video_ = device; }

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

    std::vector<uint8_t> bytes_;
    MemoryMappedDevice* video_ = nullptr;
};

}  // namespace pc
