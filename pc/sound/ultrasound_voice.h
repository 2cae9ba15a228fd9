#pragma once

#include <cstdint>
#include <span>

namespace pc {

// One of the Gravis Ultrasound's 32 voices: it walks through 8-bit signed
// samples in the card's memory, interpolating between neighbours, at
// `frequency` / 1024 samples an output frame, and turns at its end address
// to its start address when looping, or stops there. Addresses are 20 bits
// with 9 bits of fraction: the high register holds address bits 19-7 in its
// bits 12-0, the low register bits 6-0 in its bits 15-9 and the fraction in
// bits 8-0. The end address is the first byte not played.
//
// Volume is the card's logarithmic scale in the top 12 bits of its register:
// 4 bits of exponent e and 8 of mantissa m give (256 + m) x 2^e / 2^24 of
// full scale, so FFF0h is full scale and each 1000h step is 6 dB. Pan 0 is
// fully left, 15 fully right, shared out linearly.
struct UltrasoundVoice {
    // Voice control bits.
    static constexpr uint8_t stopped = 0x01;
    static constexpr uint8_t stop = 0x02;
    static constexpr uint8_t loop = 0x08;

    uint8_t control = stopped | stop;
    uint16_t frequency = 0;
    uint32_t start = 0;  // address << 9 | fraction
    uint32_t end = 0;
    uint32_t current = 0;
    uint16_t volume = 0;
    uint8_t pan = 7;
    // The volume ramp registers, kept as written: this card's ramps are not fitted.
    uint8_t ramp_rate = 0;
    uint8_t ramp_start = 0;
    uint8_t ramp_end = 0;
    uint8_t ramp_control = stopped | stop;

    bool running() const { return (control & (stopped | stop)) == 0; }
    // Adds this voice's next frame to left and right (16-bit steps) and moves it on.
    void mix_frame(std::span<const uint8_t> memory, int32_t& left, int32_t& right);

    static uint16_t high_half(uint32_t address) { return static_cast<uint16_t>((address >> 16) & 0x1FFF); }
    static uint16_t low_half(uint32_t address) { return static_cast<uint16_t>(address); }
    static uint32_t with_high(uint32_t address, uint16_t high) {
        return (address & 0xFFFF) | static_cast<uint32_t>(high & 0x1FFF) << 16;
    }
    static uint32_t with_low(uint32_t address, uint16_t low) { return (address & ~0xFFFFu) | low; }
};

}  // namespace pc
