#include "pc/vga/vga_sequencer.h"

namespace pc {

namespace {
// A map number (0-7) to its 8 KiB block in plane 2: bits 0-1 count 16 KiB, bit 2 adds 8 KiB.
uint16_t font_offset(unsigned map) { return static_cast<uint16_t>((map & 3) * 0x4000 + (map >> 2) * 0x2000); }
}  // namespace

uint16_t VgaSequencer::font_a_offset() const {
    const uint8_t v = regs_[character_map_select];
    return font_offset(((v >> 2) & 3) | ((v >> 3) & 4));
}

uint16_t VgaSequencer::font_b_offset() const {
    const uint8_t v = regs_[character_map_select];
    return font_offset((v & 3) | ((v >> 2) & 4));
}

}  // namespace pc
