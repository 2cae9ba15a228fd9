#pragma once

#include <array>
#include <cstdint>

#include "pc/core/frame.h"
#include "pc/machine.h"

namespace test {

using Rgb = std::array<uint8_t, 3>;

inline Rgb pixel(const pc::Frame& frame, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 3;
    return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

// A 6-bit DAC component as the scan-out shows it.
inline uint8_t host_level(int v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

inline void set_dac(pc::Machine& m, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    m.outp(0x3C8, entry);
    m.outp(0x3C9, r);
    m.outp(0x3C9, g);
    m.outp(0x3C9, b);
}

inline void crtc(pc::Machine& m, uint8_t index, uint8_t value) {
    m.outpw(0x3D4, static_cast<uint16_t>(value << 8 | index));
}

inline void sequencer(pc::Machine& m, uint8_t index, uint8_t value) {
    m.outpw(0x3C4, static_cast<uint16_t>(value << 8 | index));
}

inline void attribute(pc::Machine& m, uint8_t index, uint8_t value) {
    m.inp(0x3DA);
    m.outp(0x3C0, index);
    m.outp(0x3C0, value);
}

// Mode 13h made unchained as the Mode X modes begin: chain-4 off, byte addressing.
inline void unchain(pc::Machine& m) {
    sequencer(m, 0x04, 0x06);
    crtc(m, 0x14, 0x00);
    crtc(m, 0x17, 0xE3);
}

}  // namespace test
