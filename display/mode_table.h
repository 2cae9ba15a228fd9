#pragma once

#include <cstdint>
#include <span>

namespace korvax {

constexpr int modex_mode_count = 14;

// One packed entry of the mode table: the miscellaneous output byte (0: keep
// the BIOS's), the number of CRT controller pairs, the pairs (index byte, then
// value byte) and the visible width and height as little-endian words.
class ModeEntry {
public:
    explicit constexpr ModeEntry(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t misc() const { return bytes_[0]; }
    int pair_count() const { return bytes_[1]; }
    // Index in the low byte and value in the high byte, as one 16-bit write to 3D4h sends them.
    uint16_t pair(int i) const { return word(2 + 2 * i); }
    int16_t width() const { return static_cast<int16_t>(word(2 + 2 * pair_count())); }
    int16_t height() const { return static_cast<int16_t>(word(4 + 2 * pair_count())); }
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    uint16_t word(int at) const {
        return static_cast<uint16_t>(bytes_[static_cast<size_t>(at)] | bytes_[static_cast<size_t>(at) + 1] << 8);
    }

    std::span<const uint8_t> bytes_;
};

// Modes 0 to 13.
ModeEntry modex_mode_entry(int mode);

}  // namespace korvax
