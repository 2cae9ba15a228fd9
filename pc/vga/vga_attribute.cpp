#include "pc/vga/vga_attribute.h"

namespace pc {

bool VgaAttribute::write(uint8_t value) {
    bool changed = false;
    if (!expect_data_) {
        index_ = value & 0x1F;
        const bool source = (value & 0x20) != 0;
        changed = source != palette_address_source_;
        palette_address_source_ = source;
    } else if (index_ < register_count && (index_ >= mode_control || !palette_address_source_)) {
        changed = regs_[index_] != value;
        regs_[index_] = value;  // the palette registers take writes only while the display is off
    }
    expect_data_ = !expect_data_;
    return changed;
}

uint8_t VgaAttribute::dac_index(uint8_t color) const {
    const uint8_t select = regs_[color_select];
    const uint8_t entry = regs_[(color & regs_[color_plane_enable]) & 0x0F];
    // Mode control bit 7 takes bits 4-5 from colour select instead of the palette register.
    const uint8_t low = (regs_[mode_control] & 0x80) != 0 ? static_cast<uint8_t>((entry & 0x0F) | (select & 0x03) << 4)
                                                          : static_cast<uint8_t>(entry & 0x3F);
    return static_cast<uint8_t>(low | (select & 0x0C) << 4);
}

}  // namespace pc
