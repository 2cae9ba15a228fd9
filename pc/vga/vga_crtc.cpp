/*
 * Stores the CRT controller's registers and reports how far each write reaches: raster timing,
 * picture or nothing. Vga acts on that result, recomputing the raster for a timing change. The
 * line getters join a base register with high bits kept in other registers.
 */
#include "pc/vga/vga_crtc.h"

namespace pc {

namespace {
int bit(uint8_t value, int from, int to) { return ((value >> from) & 1) << to; }
}  // namespace

uint8_t VgaCrtc::read() const { return index_ < register_count ? regs_[index_] : 0x00; }

VgaEffect VgaCrtc::write(uint8_t value) {
    if (index_ >= register_count) return VgaEffect::none;
    // While protected, 00h-06h ignore writes and 07h takes only bit 4, bit 8 of the line compare,
    // which moves no timing.
    if (protected_registers() && index_ <= overflow) {
        if (index_ != overflow) return VgaEffect::none;
        regs_[overflow] = static_cast<uint8_t>((regs_[overflow] & ~0x10) | (value & 0x10));
        return VgaEffect::picture;
    }
    regs_[index_] = value;
    switch (index_) {
    case horizontal_total:
    case horizontal_display_end:
    case horizontal_blank_start:
    case horizontal_blank_end:
    case horizontal_retrace_start:
    case horizontal_retrace_end:
    case vertical_total:
    case overflow:
    case maximum_scan_line:  // holds bit 9 of the vertical blank start
    case vertical_retrace_start:
    case vertical_retrace_end:
    case vertical_display_end:
    case vertical_blank_start:
    case vertical_blank_end:
        return VgaEffect::timing;
    case preset_row_scan:
    case cursor_start:
    case cursor_end:
    case start_address_high:
    case start_address_low:
    case cursor_location_high:
    case cursor_location_low:
    case offset:
    case underline_location:
    case mode_control:
    case line_compare:
        return VgaEffect::picture;
    default:
        return VgaEffect::none;
    }
}

int VgaCrtc::vertical_total_lines() const {
    const uint8_t o = regs_[overflow];
    // With 06h at BFh and 07h at 1Fh: 191 + 256 + 2 = 449 lines.
    return (regs_[vertical_total] | bit(o, 0, 8) | bit(o, 5, 9)) + 2;
}

int VgaCrtc::vertical_display_lines() const {
    const uint8_t o = regs_[overflow];
    return (regs_[vertical_display_end] | bit(o, 1, 8) | bit(o, 6, 9)) + 1;
}

int VgaCrtc::vertical_retrace_start_line() const {
    const uint8_t o = regs_[overflow];
    return regs_[vertical_retrace_start] | bit(o, 2, 8) | bit(o, 7, 9);
}

int VgaCrtc::vertical_retrace_end_line() const {
    const int start = vertical_retrace_start_line();
    const int length = ((regs_[vertical_retrace_end] & 0x0F) - start) & 0x0F;
    return start + (length == 0 ? 16 : length);
}

int VgaCrtc::line_compare_line() const {
    return regs_[line_compare] | bit(regs_[overflow], 4, 8) | bit(regs_[maximum_scan_line], 6, 9);
}

}  // namespace pc
