#pragma once

#include <array>
#include <cstdint>

namespace pc {

// The DAC (ports 3C6h-3C9h): 256 colours of three 6-bit components. Port
// 3C8h sets the entry to write and 3C7h the entry to read; 3C9h passes red,
// green and blue in turn and moves to the next entry after blue.
class VgaDac {
public:
    void set_write_index(uint8_t entry);
    void set_read_index(uint8_t entry);
    // True when it changed an entry (after blue).
    bool write_data(uint8_t value);
    uint8_t read_data();
    uint8_t write_index() const { return write_index_; }
    // Port 3C7h read: 3 after a read index was set, 0 after a write index.
    uint8_t state() const { return reading_ ? 0x03 : 0x00; }
    uint8_t pel_mask() const { return pel_mask_; }
    void set_pel_mask(uint8_t mask) { pel_mask_ = mask; }

    // Entry e as the program set it (components 0-63).
    std::array<uint8_t, 3> entry(uint8_t e) const { return entries_[e]; }
    // Entry e, after the pel mask, in host colour: each component v as v * 255 / 63 rounded.
    const std::array<uint8_t, 3>& rgb888(uint8_t e) const { return rgb_[e & pel_mask_]; }

private:
    void store(uint8_t e, int component, uint8_t value);

    std::array<std::array<uint8_t, 3>, 256> entries_{};
    std::array<std::array<uint8_t, 3>, 256> rgb_{};
    std::array<uint8_t, 3> read_latch_{};
    uint8_t write_index_ = 0;
    uint8_t read_index_ = 0;
    int write_component_ = 0;
    int read_component_ = 0;
    std::array<uint8_t, 3> write_latch_{};
    bool reading_ = false;
    uint8_t pel_mask_ = 0xFF;
};

}  // namespace pc
