#pragma once

#include <cstdint>

namespace korvax {

// Signed 32 bits with 16 fraction bits.
using Fixed16 = int32_t;

constexpr Fixed16 fixed_one = 65536;

struct Fixed16Vector {
    Fixed16 x = 0;
    Fixed16 y = 0;
    Fixed16 z = 0;

    friend bool operator==(const Fixed16Vector&, const Fixed16Vector&) = default;
};

// Sums, differences and negations wrap at 32 bits, as the registers do.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Bits 16 to 47 of the exact product, so the result is rounded toward minus
// infinity: a tiny negative product gives -1.
constexpr Fixed16 fixed_mul(Fixed16 a, Fixed16 b) { return static_cast<Fixed16>((static_cast<int64_t>(a) * b) >> 16); }

// (a * 65536) / b, truncated toward zero. b must not be 0 and the quotient
// must fit 32 bits; the projection keeps both for objects within 254 units.
constexpr Fixed16 fixed_div(Fixed16 a, Fixed16 b) {
    return static_cast<Fixed16>(static_cast<int64_t>(a) * fixed_one / b);
}

}  // namespace korvax
