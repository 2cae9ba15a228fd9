#pragma once

#include <array>
#include <cstdint>

#include "pc/vga/vga_sequencer.h"

namespace pc {

// The CRT controller (ports 3D4h/3D5h): horizontal and vertical timing, the
// display start, the offset between lines, scan lines per row, the cursor
// and the addressing mode of the display fetch.
class VgaCrtc {
public:
    enum Register : uint8_t {
        horizontal_total = 0x00,
        horizontal_display_end = 0x01,
        horizontal_blank_start = 0x02,
        horizontal_blank_end = 0x03,
        horizontal_retrace_start = 0x04,
        horizontal_retrace_end = 0x05,
        vertical_total = 0x06,
        overflow = 0x07,
        preset_row_scan = 0x08,
        maximum_scan_line = 0x09,
        cursor_start = 0x0A,
        cursor_end = 0x0B,
        start_address_high = 0x0C,
        start_address_low = 0x0D,
        cursor_location_high = 0x0E,
        cursor_location_low = 0x0F,
        vertical_retrace_start = 0x10,
        vertical_retrace_end = 0x11,
        vertical_display_end = 0x12,
        offset = 0x13,
        underline_location = 0x14,
        vertical_blank_start = 0x15,
        vertical_blank_end = 0x16,
        mode_control = 0x17,
        line_compare = 0x18,
    };
    static constexpr int register_count = 0x19;

    uint8_t index() const { return index_; }
    void set_index(uint8_t value) { index_ = value & 0x3F; }
    uint8_t read() const;
    VgaEffect write(uint8_t value);

    uint8_t reg(Register r) const { return regs_[r]; }

    // Timing, in character clocks and scan lines as the card counts them.
    int horizontal_total_chars() const { return regs_[horizontal_total] + 5; }
    int horizontal_display_chars() const { return regs_[horizontal_display_end] + 1; }
    int vertical_total_lines() const;
    int vertical_display_lines() const;
    int vertical_retrace_start_line() const;
    // The retrace ends at the first line after its start whose low four bits match register 11h.
    int vertical_retrace_end_line() const;
    int line_compare_line() const;

    // The display fetch.
    uint16_t start_address() const {
        return static_cast<uint16_t>(regs_[start_address_high] << 8 | regs_[start_address_low]);
    }
    uint16_t cursor_location() const {
        return static_cast<uint16_t>(regs_[cursor_location_high] << 8 | regs_[cursor_location_low]);
    }
    int offset_units() const { return regs_[offset] * 2; }  // memory address units from one row to the next
    int scan_lines_per_row() const { return (regs_[maximum_scan_line] & 0x1F) + 1; }
    bool double_scan() const { return (regs_[maximum_scan_line] & 0x80) != 0; }
    bool doubleword_mode() const { return (regs_[underline_location] & 0x40) != 0; }
    bool byte_mode() const { return (regs_[mode_control] & 0x40) != 0; }
    // Word mode puts address bit 15 (bit 13 when clear) into bit 0 of the fetch.
    bool word_wrap_bit15() const { return (regs_[mode_control] & 0x20) != 0; }
    bool cursor_disabled() const { return (regs_[cursor_start] & 0x20) != 0; }
    int cursor_first_line() const { return regs_[cursor_start] & 0x1F; }
    int cursor_last_line() const { return regs_[cursor_end] & 0x1F; }
    // Bit 7 of register 11h protects 00h-07h, except the line compare bit of 07h.
    bool protected_registers() const { return (regs_[vertical_retrace_end] & 0x80) != 0; }

private:
    uint8_t index_ = 0;
    std::array<uint8_t, register_count> regs_{};
};

}  // namespace pc
