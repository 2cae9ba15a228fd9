#pragma once

#include <array>
#include <cstdint>

namespace pc {

// The attribute controller (port 3C0h written, 3C1h read): sixteen palette
// registers, mode control, overscan, colour plane enable, horizontal pel
// panning and colour select. One port takes index and data in turn; a read
// of input status 1 (3DAh) sets the flip-flop back to "index".
class VgaAttribute {
public:
    enum Register : uint8_t {
        palette_first = 0x00,  // 00h-0Fh: palette registers
        mode_control = 0x10,
        overscan_color = 0x11,
        color_plane_enable = 0x12,
        horizontal_pel_panning = 0x13,
        color_select = 0x14,
    };
    static constexpr int register_count = 0x15;

    // Port 3C0h: an index (bit 5 keeps the display on) or the data for it.
    // True when it changed a register or the display enable bit.
    bool write(uint8_t value);
    uint8_t read_index() const { return index_ | (palette_address_source_ ? 0x20 : 0); }
    uint8_t read_data() const { return index_ < register_count ? regs_[index_] : 0x00; }
    void reset_flip_flop() { expect_data_ = false; }
    // The next write of port 3C0h is data for the register read_index() names.
    bool expects_data() const { return expect_data_; }

    uint8_t reg(uint8_t r) const { return regs_[r]; }
    uint8_t pel_panning() const { return regs_[horizontal_pel_panning] & 0x0F; }
    // Index bit 5 clear hands the palette to the host and blanks the display.
    bool display_enabled() const { return palette_address_source_; }
    bool graphics() const { return (regs_[mode_control] & 0x01) != 0; }
    bool line_graphics() const { return (regs_[mode_control] & 0x04) != 0; }
    bool blink() const { return (regs_[mode_control] & 0x08) != 0; }
    bool color_256() const { return (regs_[mode_control] & 0x40) != 0; }
    // A 4-bit colour through the palette registers and colour select to a DAC index.
    uint8_t dac_index(uint8_t color) const;

private:
    uint8_t index_ = 0;
    bool palette_address_source_ = true;
    bool expect_data_ = false;
    std::array<uint8_t, register_count> regs_{0,    1,    2,    3,    4,    5,    0x14, 7,    0x38, 0x39, 0x3A,
                                              0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0,    0x0F, 0x08, 0};
};

}  // namespace pc
