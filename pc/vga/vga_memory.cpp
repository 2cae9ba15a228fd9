/*
 * Carries host reads and writes of the display window to four interleaved planes. Each offset owns
 * a four-byte cell, plane p in byte p, and cells are handled as 32-bit words with plane p at bits
 * 8p, which relies on a little-endian host. Reads load the latches that later writes may combine
 * with, while register settings are cached by update_addressing and must be refreshed when they
 * change. Two observers hang on the stores: a guard that calls back before a shown cell changes,
 * and a watch that records the planes written.
 */
#include "pc/vga/vga_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pc {

namespace {

// A count of 0 shifts left by (8 - 0) & 7 = 0 and gives v back. 81h rotated by 1 is 40h | 80h =
// C0h.
uint8_t rotate_right(uint8_t v, int count) { return static_cast<uint8_t>((v >> count) | (v << ((8 - count) & 7))); }
}  // namespace

VgaMemory::VgaMemory(const VgaSequencer& sequencer, const VgaGraphics& graphics)
    : sequencer_(sequencer), graphics_(graphics), cells_(plane_bytes * 4, 0) {
    // Reads both register sets, so their owner must construct them before this object, as the
    // member order in Vga does.
    update_addressing();
}

void VgaMemory::update_addressing() {
    window_first_ = graphics_.window_first();
    window_size_ = graphics_.window_size();
    // Chain-4 wins when both it and odd/even are set.
    addressing_ = sequencer_.chain4()     ? Addressing::chain4
                  : sequencer_.odd_even() ? Addressing::odd_even
                                          : Addressing::planar;
    set_plane_mask(sequencer_.plane_mask());
    // True when a host byte reaches the enabled planes unaltered and the latches play no part,
    // which lets block writes and fills skip store_general.
    plain_writes_ = graphics_.write_mode() == 0 && graphics_.reg(VgaGraphics::data_rotate) == 0 &&
                    (graphics_.reg(VgaGraphics::enable_set_reset) & 0x0F) == 0 &&
                    graphics_.reg(VgaGraphics::bit_mask) == 0xFF;
    update_plain_planar();
}

uint32_t VgaMemory::load_cell(uint32_t offset) const {
    uint32_t cell;
    std::memcpy(&cell, &cells_[offset * 4], 4);
    return cell;
}

void VgaMemory::guarded_change() {
    // Emptying the guard first makes the callback run once per guarded range, and it must run
    // before the store so that it still finds the old cells.
    direct_.guard_count = 0;
    if (before_change_) before_change_();
}

void VgaMemory::store_guarded(uint32_t offset, uint32_t cell) {
    guarded_change();
    std::memcpy(&cells_[offset * 4], &cell, 4);
}

void VgaMemory::store_watched(uint32_t a, uint8_t value) {
    // The store comes first because note reads the cells back to see which planes ended up zero.
    store_at(a, value);
    note(host_offset(a), host_write_mask(a));
}

// After the write: the planes it reached, and those of them it left at zero.
void VgaMemory::note(uint32_t offset, uint32_t mask) {
    uint8_t planes = 0;
    uint8_t zeros = 0;
    for (int p = 0; p < 4; ++p) {
        if (((mask >> (8 * p)) & 0xFF) == 0) continue;
        planes |= static_cast<uint8_t>(1u << p);
        if (cells_[offset * 4 + static_cast<uint32_t>(p)] == 0) zeros |= static_cast<uint8_t>(1u << p);
    }
    // Marks accumulate: a plane once left at zero keeps its zero bit even if a later write fills
    // it.
    watch_[offset] |= static_cast<uint8_t>(planes | zeros << VgaWatch::zero_shift);
}

uint32_t VgaMemory::host_offset(uint32_t a) const {
    switch (addressing_) {
    case Addressing::chain4:
        // The dropped low bits choose the plane instead: address 5 is plane 1 of cell 4.
        return a & 0xFFFC;
    case Addressing::odd_even:
        return a & 0xFFFE;
    default:
        return a & 0xFFFF;
    }
}

uint32_t VgaMemory::host_write_mask(uint32_t a) const {
    switch (addressing_) {
    case Addressing::chain4:
        // Address 6 selects plane 2, mask 00FF0000h, or nothing at all if the map mask has that
        // plane off.
        return byte_mask_ & (0xFFu << (8 * (a & 3)));
    case Addressing::odd_even:
        return byte_mask_ & odd_even_mask(a);
    default:
        return byte_mask_;
    }
}

// Write modes 0-3 with set/reset, rotate, the logical function and the bit mask, against the latches.
void VgaMemory::store_general(uint32_t a, uint8_t value) {
    const uint8_t rotate = graphics_.reg(VgaGraphics::data_rotate);
    const uint8_t set_reset = graphics_.reg(VgaGraphics::set_reset);
    const uint8_t enable = graphics_.reg(VgaGraphics::enable_set_reset);
    uint8_t bit_mask = graphics_.reg(VgaGraphics::bit_mask);
    const uint8_t rotated = rotate_right(value, rotate & 7);
    uint32_t data = 0;
    switch (graphics_.write_mode()) {
    case 0:
        // Planes enabled for set/reset take 00h or FFh instead of the rotated byte: value 0Fh with
        // plane 0 enabled and set gives 0F0F0FFFh.
        data = (rotated * 0x01010101u & ~spread(enable)) | (spread(set_reset) & spread(enable));
        break;
    case 1:
        // Mode 1 copies the latches whole, so it leaves before the logical function and bit mask.
        store_cell(host_offset(a), latch_, host_write_mask(a));
        return;
    case 2:
        data = spread(value);
        break;
    default:
        // Mode 3 uses the rotated byte to narrow the bit mask, and takes its colour from set/reset
        // whatever the enable register says.
        bit_mask &= rotated;
        data = spread(set_reset);
        break;
    }
    switch ((rotate >> 3) & 3) {
    case 1:
        data &= latch_;
        break;
    case 2:
        data |= latch_;
        break;
    case 3:
        data ^= latch_;
        break;
    default:
        break;
    }
    const uint32_t bits = bit_mask * 0x01010101u;
    // Masked-off bits come from the latches, not from the cell, so they keep the cell's contents
    // only if it was the last one read.
    data = (data & bits) | (latch_ & ~bits);
    store_cell(host_offset(a), data, host_write_mask(a));
}

uint8_t VgaMemory::read8(uint32_t linear) {
    // An address below the window wraps to a huge unsigned value and fails the same test as one
    // above it; the latches then stay as they were.
    const uint32_t a = linear - window_first_;
    if (a >= window_size_) return 0xFF;
    const uint32_t offset = host_offset(a);
    latch_ = load_cell(offset);
    if (graphics_.read_mode() == 1) {  // colour compare: 1 where every cared-for plane matches
        const uint8_t care = graphics_.reg(VgaGraphics::color_dont_care);
        const uint8_t compare = graphics_.reg(VgaGraphics::color_compare);
        uint8_t differ = 0;
        for (int p = 0; p < 4; ++p) {
            if (!((care >> p) & 1)) continue;
            const uint8_t want = ((compare >> p) & 1) != 0 ? 0xFF : 0x00;
            differ |= static_cast<uint8_t>((latch_ >> (8 * p)) ^ want);
        }
        // With no plane cared for, differ stays 0 and the result is FFh.
        return static_cast<uint8_t>(~differ);
    }
    int plane = graphics_.read_map();
    if (addressing_ == Addressing::chain4) {
        plane = static_cast<int>(a & 3);
    } else if (graphics_.host_odd_even()) {
        // Address bit 0 replaces the low bit of the read map: map 2 at an odd address reads plane
        // 3.
        plane = (plane & 2) | static_cast<int>(a & 1);
    }
    return static_cast<uint8_t>(latch_ >> (8 * plane));
}

void VgaMemory::write_block(uint32_t linear, std::span<const uint8_t> bytes) {
    const uint32_t a = linear - window_first_;
    const auto count = static_cast<uint32_t>(bytes.size());
    // A run of plain chain-4 writes to all planes inside 64 KiB, unwatched: byte i lands in plane (a + i) & 3.
    if (watch_ == nullptr && plain_writes_ && addressing_ == Addressing::chain4 && plane_mask_ == 0x0F &&
        a < window_size_ && count <= window_size_ - a && a + count <= plane_bytes) {
        // Four bytes a cell: whole cells at a time, the guard looked at once for each.
        const auto put = [this](uint32_t b, uint8_t value) {
            uint8_t& at = cells_[(b & 0xFFFC) * 4 + (b & 3)];
            // Unsigned subtraction tests both ends of the guard at once, and rewriting the same
            // value does not trip it.
            if ((b & 0xFFFC) - direct_.guard_first < direct_.guard_count && at != value) guarded_change();
            at = value;
        };
        uint32_t i = 0;
        // Single bytes up to a cell boundary: nine bytes at 6 go as 6-7, then the cell 8-11, then
        // 12-14 in the last loop.
        for (; i < count && ((a + i) & 3) != 0; ++i) put(a + i, bytes[i]);
        for (; i + 4 <= count; i += 4) {
            uint8_t* cell = &cells_[(a + i) * 4];
            if ((a + i) - direct_.guard_first < direct_.guard_count && std::memcmp(cell, &bytes[i], 4) != 0) {
                guarded_change();
            }
            std::memcpy(cell, &bytes[i], 4);
        }
        for (; i < count; ++i) put(a + i, bytes[i]);
        return;
    }
    for (uint8_t b : bytes) store(linear++, b);
}

// A fill of whole cells [a, a + count) with one byte: does it change a guarded cell?
void VgaMemory::check_guard_fill(uint32_t a, uint32_t count, uint8_t value) {
    // The overlap of two half-open ranges; an empty guard gives end <= first.
    const uint32_t first = std::max(a, direct_.guard_first);
    const uint32_t end = std::min(a + count, direct_.guard_first + direct_.guard_count);
    if (first >= end) return;
    const uint8_t* cells = &cells_[first * 4];
    if (std::any_of(cells, cells + (end - first) * 4, [value](uint8_t b) { return b != value; })) guarded_change();
}

// A run of plain unchained writes inside one plane's 64 KiB reaches the
// planes in one pass: whole cells under the map mask, the guard looked at once.
void VgaMemory::fill(uint32_t linear, uint8_t value, uint32_t count) {
    const uint32_t a = linear - window_first_;
    if (plain_writes_ && addressing_ == Addressing::planar && a < window_size_ && count <= window_size_ - a &&
        a + count <= plane_bytes) {
        if (count == 0) return;
        if (watch_ != nullptr) {
            const uint8_t planes = plane_mask_;
            // A plain fill leaves exactly value in each enabled plane, so one mark serves the
            // whole run.
            const auto mark = static_cast<uint8_t>(value == 0 ? planes | planes << VgaWatch::zero_shift : planes);
            for (uint32_t offset = a; offset < a + count; ++offset) watch_[offset] |= mark;
        }
        const bool guarded = a < direct_.guard_first + direct_.guard_count && direct_.guard_first < a + count;
        if (byte_mask_ == 0xFFFFFFFFu) {
            if (guarded) check_guard_fill(a, count, value);
            std::memset(&cells_[a * 4], value, count * 4);
            return;
        }
        const uint32_t data = value * 0x01010101u;
        if (guarded) {
            // With some planes masked off, check_guard_fill would compare bytes the fill leaves
            // alone, so each cell is stored separately.
            for (uint32_t offset = a; offset < a + count; ++offset) store_cell(offset, data, byte_mask_);
            return;
        }
        uint8_t* cells = &cells_[a * 4];
        for (uint32_t i = 0; i < count; ++i, cells += 4) {
            uint32_t cell;
            std::memcpy(&cell, cells, 4);
            // Mask 00FF00FFh and value 11h turn AABBCCDDh into AA11CC11h.
            cell = (cell & ~byte_mask_) | (data & byte_mask_);
            std::memcpy(cells, &cell, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) store(linear + i, value);
}

}  // namespace pc
