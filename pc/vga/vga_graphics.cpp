/*
 * Keeps the graphics controller's registers, sorts each write by whether it affects host access or
 * the picture too, and decodes where the planes appear in the address space. Base and size come
 * from the same two bits, so both switches must agree.
 */
#include "pc/vga/vga_graphics.h"

namespace pc {

VgaEffect VgaGraphics::write(uint8_t value) {
    if (index_ >= register_count) return VgaEffect::none;
    regs_[index_] = value;
    switch (index_) {
    case set_reset:
    case enable_set_reset:
    case color_compare:
    case data_rotate:
    case read_map_select:
    case color_dont_care:
    case bit_mask:
        return VgaEffect::addressing;
    case graphics_mode:
    case miscellaneous:  // the window and alphanumeric or graphics display
        return VgaEffect::picture;
    default:
        return VgaEffect::none;
    }
}

uint32_t VgaGraphics::window_first() const {
    // The initial 0Eh selects case 3: 32 KiB at B8000h.
    switch ((regs_[miscellaneous] >> 2) & 3) {
    case 0:  // 128 KiB
    case 1:
        return 0xA0000;
    case 2:
        return 0xB0000;
    default:
        return 0xB8000;
    }
}

uint32_t VgaGraphics::window_size() const {
    switch ((regs_[miscellaneous] >> 2) & 3) {
    case 0:
        return 0x20000;
    case 1:
        return 0x10000;
    default:
        return 0x8000;
    }
}

}  // namespace pc
