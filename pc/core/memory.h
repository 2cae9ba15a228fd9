#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/core/far_ptr.h"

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
    uint16_t read16(FarPtr p);
    void write16(FarPtr p, uint16_t value);
    uint32_t read32(FarPtr p);
    void write32(FarPtr p, uint32_t value);
    FarPtr read_far(FarPtr p) { return FarPtr::from_u32(read32(p)); }
    void write_far(FarPtr p, FarPtr value) { write32(p, value.to_u32()); }

    void read_block(FarPtr p, std::span<uint8_t> out);
    void write_block(FarPtr p, std::span<const uint8_t> bytes);
    void fill(FarPtr p, uint8_t value, uint32_t count);

    uint8_t read_linear(uint32_t linear);
    void write_linear(uint32_t linear, uint8_t value);

    // Host view of plain RAM, for code that streams through records and sample data.
    // Faults unless [p, p + count) is RAM inside one segment.
    std::span<uint8_t> ram(FarPtr p, uint32_t count);

    // Puts bytes into ROM, where the program can read but not write them.
    void load_rom(uint32_t linear, std::span<const uint8_t> bytes);

    void map_video_window(MemoryMappedDevice* device) { video_ = device; }

private:
    bool in_video_window(uint32_t linear) const;
    // Calls run(linear, count) for each piece of [p, p + total) that does not wrap its segment.
    template <typename Run>
    void for_each_run(FarPtr p, uint32_t total, Run run);

    std::vector<uint8_t> bytes_;
    MemoryMappedDevice* video_ = nullptr;
};

}  // namespace pc
