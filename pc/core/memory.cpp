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

template <typename Each>
void Memory::for_each_run(FarPtr p, uint32_t total, Each run) {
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
        const bool plain =
            !in_video_window(linear) && !in_video_window(linear + count - 1) && linear + count <= size_bytes;
        if (plain) {
            std::memcpy(out.data() + done, bytes_.data() + linear, count);
        } else {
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

template <bool whole>
const uint16_t* Memory::store_in_place(const DirectLanes& direct, uint32_t to_window, const uint16_t* offset,
                                       const uint16_t* end, uint8_t value) {
    const uint32_t kept = ~direct.lanes;
    const uint32_t put = value * 0x01010101u & direct.lanes;
    for (; offset != end; ++offset) {
        const uint32_t a = whole ? *offset : to_window + *offset;
        if ((!whole && a >= direct.count) || a - direct.guard_first < direct.guard_count) break;
        uint8_t* cell = direct.cells + size_t{a} * 4;
        uint32_t lanes;
        std::memcpy(&lanes, cell, 4);
        lanes = (lanes & kept) | put;
        std::memcpy(cell, &lanes, 4);
    }
    return offset;
}

const Memory::Run* Memory::fill_in_place(const DirectLanes& direct, uint32_t to_window, const Run* run,
                                         const Run* end, uint8_t value) {
    const Sixteen bytes = sixteen_of(value);
    for (; run != end; ++run) {
        const uint32_t a = to_window + run->offset;
        if (!direct.takes(a, run->count) || run->offset + run->count > 0x10000u) break;
        fill_cells(direct.cells + size_t{a} * 4, bytes, run->count);
    }
    return run;
}

namespace {
// Whether the window is the segment's 64 KiB from its start.
bool whole_segment(const DirectLanes& direct, uint32_t to_window) { return to_window == 0 && direct.count >= 0x10000u; }
}  // namespace

void Memory::fill_each(uint16_t segment, std::span<const Run> runs, uint8_t value) {
    const uint32_t base = static_cast<uint32_t>(segment) << 4;
    const Run* run = runs.data();
    const Run* const end = run + runs.size();
    // A segment that wraps past 1 MiB goes run by run.
    while (run != end && base + 0xFFFFu < size_bytes) {
        // Read again after a run the device took, which may have moved the guard.
        const DirectLanes direct = *direct_;
        if (direct.lanes == 0xFFFFFFFFu) {
            run = fill_in_place(direct, base - direct.first_linear, run, end, value);
            if (run == end) return;
        }
        fill(FarPtr(segment, run->offset), value, run->count);
        ++run;
    }
    for (; run != end; ++run) fill(FarPtr(segment, run->offset), value, run->count);
}

void Memory::store_each(uint16_t segment, std::span<const uint16_t> offsets, uint8_t value) {
    const uint32_t base = static_cast<uint32_t>(segment) << 4;
    const uint16_t* offset = offsets.data();
    const uint16_t* const end = offset + offsets.size();
    while (offset != end && base + 0xFFFFu < size_bytes) {
        const DirectLanes direct = *direct_;
        const uint32_t to_window = base - direct.first_linear;
        offset = whole_segment(direct, to_window) ? store_in_place<true>(direct, to_window, offset, end, value)
                                                  : store_in_place<false>(direct, to_window, offset, end, value);
        if (offset == end) return;
        write8(FarPtr(segment, *offset), value);
        ++offset;
    }
    for (; offset != end; ++offset) write8(FarPtr(segment, *offset), value);
}

std::span<uint8_t> Memory::ram(FarPtr p, uint32_t count) {
    const uint32_t linear = p.linear();
    const bool fits_segment = static_cast<uint32_t>(p.offset()) + count <= 0x10000u;
    if (!fits_segment || linear + count > memory_map::video_window_first) {
        throw MachineFault("direct access to " + std::to_string(count) + " bytes at linear address " +
                           std::to_string(linear) + " is not plain RAM in one segment");
    }
    return {bytes_.data() + linear, count};
}

void Memory::load_rom(uint32_t linear, std::span<const uint8_t> bytes) {
    if (linear < memory_map::rom_first || linear + bytes.size() > size_bytes) {
        throw MachineFault("ROM image outside the ROM area");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + linear);
}

}  // namespace pc
