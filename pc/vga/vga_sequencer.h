#pragma once

#include <array>
#include <cstdint>

namespace pc {

// What a register write changed, so that the VGA recomputes only what depends on it.
enum class VgaEffect : uint8_t { none, plane_mask, addressing, timing, picture };

// The sequencer (ports 3C4h/3C5h): reset, clocking mode, map mask, character
// map select and memory mode.
class VgaSequencer {
public:
    enum Register : uint8_t {
        reset = 0x00,
        clocking_mode = 0x01,
        map_mask = 0x02,
        character_map_select = 0x03,
        memory_mode = 0x04,
    };
    static constexpr int register_count = 5;

    uint8_t index() const { return index_; }
    void set_index(uint8_t value) { index_ = value & 0x07; }
    uint8_t read() const { return index_ < register_count ? regs_[index_] : 0xFF; }
    VgaEffect write(uint8_t value) {
        if (index_ >= register_count) return VgaEffect::none;
        regs_[index_] = value;
        switch (index_) {
        case reset:  // a synchronous reset holds the sequencer; the clocks run on
            return VgaEffect::none;
        case clocking_mode:
            return VgaEffect::timing;
        case map_mask:  // the planes a write reaches, and nothing of the picture
            return VgaEffect::plane_mask;
        case memory_mode:
            return VgaEffect::addressing;
        default:  // character map select
            return VgaEffect::picture;
        }
    }

    uint8_t reg(Register r) const { return regs_[r]; }
    uint8_t plane_mask() const { return regs_[map_mask] & 0x0F; }
    bool chain4() const { return (regs_[memory_mode] & 0x08) != 0; }
    // Bit 2 clear: even host addresses go to planes 0 and 2, odd ones to 1 and 3.
    bool odd_even() const { return (regs_[memory_mode] & 0x04) == 0; }
    bool eight_dot_characters() const { return (regs_[clocking_mode] & 0x01) != 0; }
    bool half_dot_clock() const { return (regs_[clocking_mode] & 0x08) != 0; }
    bool screen_off() const { return (regs_[clocking_mode] & 0x20) != 0; }
    // Byte offsets of the two text fonts in plane 2: attribute bit 3 set picks A, clear picks B.
    uint16_t font_a_offset() const;
    uint16_t font_b_offset() const;

private:
    uint8_t index_ = 0;
    std::array<uint8_t, register_count> regs_{0x03, 0x00, 0x0F, 0x00, 0x02};
};

}  // namespace pc
