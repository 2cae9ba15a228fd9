#pragma once

#include <algorithm>
#include <cstdint>

// Integer building blocks for synthesised samples: phases are 16.16 cycles,
// levels run to +-32768, envelopes are 16-bit fractions.
namespace tools::synth {

// A parabola through each half cycle: close to a sine, and exact in integers.
inline int32_t sine(uint32_t phase) {
    const int32_t x = static_cast<int32_t>(phase & 0x7FFF);  // position in the half cycle
    const int32_t y = static_cast<int32_t>((int64_t{4} * x * (32768 - x)) >> 15);
    return (phase & 0x8000) ? -y : y;
}

inline int32_t saw(uint32_t phase) { return static_cast<int32_t>(phase & 0xFFFF) - 32768; }
inline int32_t pulse(uint32_t phase, uint32_t duty) { return (phase & 0xFFFF) < duty ? 32767 : -32768; }
inline int32_t triangle(uint32_t phase) {
    const int32_t p = static_cast<int32_t>(phase & 0xFFFF);
    return p < 32768 ? 2 * p - 32768 : 98303 - 2 * p;
}

// A 32-bit xorshift: the same noise on every run.
class Noise {
public:
    int32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int32_t>(state_ >> 16) - 32768;
    }

private:
    uint32_t state_ = 0x1234567u;
};

// Multiplies by `factor` / 65536 on each step: an exponential decay.
class Decay {
public:
    explicit Decay(uint32_t factor, uint32_t start = 65536) : factor_(factor), level_(start) {}
    uint32_t step() {
        const uint32_t now = level_;
        level_ = static_cast<uint32_t>((uint64_t{level_} * factor_) >> 16);
        return now;
    }

private:
    uint32_t factor_;
    uint32_t level_;
};

inline int32_t scale(int32_t level, uint32_t gain) { return static_cast<int32_t>((int64_t{level} * gain) >> 16); }

// A level to a signed 8-bit sample byte, clipped.
inline uint8_t to_signed8(int32_t level) {
    return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(level >> 8, -128, 127)));
}

}  // namespace tools::synth
