#pragma once

#include <array>
#include <cstdint>

#include "pc/vga/vga_sequencer.h"

namespace pc {

// The graphics controller (ports 3CEh/3CFh): the host side of video memory
// (write modes, set/reset, rotate and logical function, bit mask, read
// modes, read map) and the window the planes appear in.
class VgaGraphics {
public:
    enum Register : uint8_t {
        set_reset = 0x00,
        enable_set_reset = 0x01,
        color_compare = 0x02,
        data_rotate = 0x03,
        read_map_select = 0x04,
        graphics_mode = 0x05,
        miscellaneous = 0x06,
        color_dont_care = 0x07,
        bit_mask = 0x08,
    };
    static constexpr int register_count = 9;

    uint8_t index() const { return index_; }
    void set_index(uint8_t value) { index_ = value & 0x0F; }
    uint8_t read() const { return index_ < register_count ? regs_[index_] : 0xFF; }
    VgaEffect write(uint8_t value);

    uint8_t reg(Register r) const { return regs_[r]; }
    int write_mode() const { return regs_[graphics_mode] & 0x03; }
    int read_mode() const { return (regs_[graphics_mode] >> 3) & 0x01; }
    int read_map() const { return regs_[read_map_select] & 0x03; }
    bool host_odd_even() const { return (regs_[graphics_mode] & 0x10) != 0; }
    bool color_256() const { return (regs_[graphics_mode] & 0x40) != 0; }
    bool graphics() const { return (regs_[miscellaneous] & 0x01) != 0; }
    // The part of A0000h-BFFFFh where the planes answer, as linear addresses.
    uint32_t window_first() const;
    uint32_t window_size() const;

private:
    uint8_t index_ = 0;
    std::array<uint8_t, register_count> regs_{0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0xFF};
};

}  // namespace pc
