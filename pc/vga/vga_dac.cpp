/*
 * Passes colours through the data port one component at a time, with separate indexes and
 * component counters for reading and writing. Each stored entry is kept both as written and scaled
 * to 8 bits, so lookups need no conversion.
 */
#include "pc/vga/vga_dac.h"

namespace pc {

namespace {
// Adding 31, half the divisor, rounds to nearest: 63 gives 255, 32 gives 130.
uint8_t to_8bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
}  // namespace

void VgaDac::set_write_index(uint8_t entry) {
    write_index_ = entry;
    write_component_ = 0;
    reading_ = false;
}

void VgaDac::set_read_index(uint8_t entry) {
    read_index_ = entry;
    read_component_ = 0;
    read_latch_ = entries_[entry];
    reading_ = true;
}

void VgaDac::store(uint8_t e, int component, uint8_t value) {
    entries_[e][component] = value;
    rgb_[e][component] = to_8bit(value);
}

// The card gathers all three components and changes the entry at once, after blue.
bool VgaDac::write_data(uint8_t value) {
    write_latch_[write_component_] = value & 0x3F;
    if (++write_component_ < 3) return false;
    // Compared before the stores below, which would make both sides equal.
    const bool changed = entries_[write_index_] != write_latch_;
    for (int c = 0; c < 3; ++c) store(write_index_, c, write_latch_[c]);
    write_component_ = 0;
    // Wraps from 255 to 0.
    ++write_index_;
    return changed;
}

uint8_t VgaDac::read_data() {
    const uint8_t value = read_latch_[read_component_];
    if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
        read_latch_ = entries_[read_index_];
    }
    return value;
}

}  // namespace pc
