/*
 * Carries bulk reads, writes and fills between far pointers and the one-megabyte address space,
 * and hands out direct views of RAM. Block transfers are first cut where the offset wraps, then
 * each piece takes the quickest route its addresses allow: a plain copy, the mapped device's block
 * call, or single bytes. The single-byte route goes through read_linear and write_linear, which
 * settle every address on its own.
 */
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pc/core/fault.h"
#include "pc/core/memory_map.h"

namespace pc {

void MemoryMappedDevice::write_block(uint32_t linear, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) write8(linear++, b);
}

void MemoryMappedDevice::fill(uint32_t linear, uint8_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write8(linear + i, value);
}

Memory::Memory() : bytes_(size_bytes, 0) {
    // Unfitted option ROM space reads as a floating bus.
    std::fill(bytes_.begin() + memory_map::rom_first, bytes_.end(), 0xFF);
}

// Offset 0xFFF0 with total 0x20 gives two runs: 16 bytes at the offset, then 16 from offset 0 of
// the same segment. A run is never empty, so callers may compute linear + count - 1; a total of 0
// makes no call.
template <typename Run>
void Memory::for_each_run(FarPtr p, uint32_t total, Run run) {
    uint32_t done = 0;
    while (done < total) {
        const uint32_t room = 0x10000u - p.offset();
        const uint32_t count = std::min(room, total - done);
        run(p.linear(), done, count);
        done += count;
        p += static_cast<int32_t>(count);
    }
}

void Memory::read_block(FarPtr p, std::span<uint8_t> out) {
    for_each_run(p, static_cast<uint32_t>(out.size()), [&](uint32_t linear, uint32_t done, uint32_t count) {
        // ROM counts as plain here, since only writes to it are dropped.
        const bool plain =
            !in_video_window(linear) && !in_video_window(linear + count - 1) && linear + count <= size_bytes;
        if (plain) {
            std::memcpy(out.data() + done, bytes_.data() + linear, count);
        } else {
            // A run may pass the top of the megabyte; read_linear masks each address back to the
            // bottom.
            for (uint32_t i = 0; i < count; ++i) out[done + i] = read_linear(linear + i);
        }
    });
}

void Memory::write_block(FarPtr p, std::span<const uint8_t> bytes) {
    for_each_run(p, static_cast<uint32_t>(bytes.size()), [&](uint32_t linear, uint32_t done, uint32_t count) {
        const auto piece = bytes.subspan(done, count);
        if (in_video_window(linear) && in_video_window(linear + count - 1)) {
            video_->write_block(linear, piece);
        } else if (linear + count <= memory_map::video_window_first) {
            std::memcpy(bytes_.data() + linear, piece.data(), count);
        } else {
            // Covers runs that straddle an edge of the window, touch ROM or pass 1 MiB.
            for (uint32_t i = 0; i < count; ++i) write_linear(linear + i, piece[i]);
        }
    });
}

void Memory::fill_runs(FarPtr p, uint8_t value, uint32_t count) {
    for_each_run(p, count, [&](uint32_t linear, uint32_t, uint32_t run) {
        if (in_video_window(linear) && in_video_window(linear + run - 1)) {
            video_->fill(linear, value, run);
        } else if (linear + run <= memory_map::video_window_first) {
            std::memset(bytes_.data() + linear, value, run);
        } else {
            for (uint32_t i = 0; i < run; ++i) write_linear(linear + i, value);
        }
    });
}

std::span<uint8_t> Memory::ram(FarPtr p, uint32_t count) {
    const uint32_t linear = p.linear();
    const bool fits_segment = static_cast<uint32_t>(p.offset()) + count <= 0x10000u;
    if (!fits_segment || linear + count > memory_map::video_window_first) {
        throw MachineFault("direct access to " + std::to_string(count) + " bytes at linear address " +
                           std::to_string(linear) + " is not plain RAM in one segment");
    }
    // The span points into bytes_ itself, so writes through it skip write_linear.
    return {bytes_.data() + linear, count};
}

void Memory::load_rom(uint32_t linear, std::span<const uint8_t> bytes) {
    if (linear < memory_map::rom_first || linear + bytes.size() > size_bytes) {
        throw MachineFault("ROM image outside the ROM area");
    }
    // Stored directly, because write_linear discards anything at or above rom_first.
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + linear);
}

}  // namespace pc
