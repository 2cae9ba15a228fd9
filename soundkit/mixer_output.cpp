/*
 * Turns the mixer's 32-bit accumulator into finished output samples, with one write_output
 * specialisation per format. The value is shifted down to the output's step and saturated, so that
 * overload clips instead of wrapping round. The caller's buffer needs room for as many samples as
 * the span holds, or half that for mono.
 */
#include <algorithm>

#include "soundkit/mixer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace soundkit {

namespace {
// The accumulator counts 1/256 of a 16-bit step.
constexpr int accumulator_shift_16 = 8;
constexpr int accumulator_shift_8 = 16;

// The shift comes before the clamp: 8388608 >> 8 is 32768, which comes out as 32767.
int16_t to_signed16(int32_t value) {
    return static_cast<int16_t>(std::clamp(value >> accumulator_shift_16, -32768, 32767));
}
// Silence in unsigned 8-bit sound is 128, so 0 becomes 128 and the full range is 0 to 255.
uint8_t to_unsigned8(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value >> accumulator_shift_8, -128, 127) + 128);
}
}  // namespace

template <>
void write_output<Signed16Stereo>(std::span<const int32_t> accumulator, int16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    // Eight at a time: the pack saturates to 16 bits as the clamp does.
    for (; i + 8 <= accumulator.size(); i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(accumulator.data() + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(accumulator.data() + i + 4));
        const __m128i packed =
            _mm_packs_epi32(_mm_srai_epi32(low, accumulator_shift_16), _mm_srai_epi32(high, accumulator_shift_16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < accumulator.size(); ++i) out[i] = to_signed16(accumulator[i]);
}

template <>
void write_output<Unsigned8Stereo>(std::span<const int32_t> accumulator, uint8_t* out) {
    for (size_t i = 0; i < accumulator.size(); ++i) out[i] = to_unsigned8(accumulator[i]);
}

template <>
void write_output<Unsigned8Mono>(std::span<const int32_t> accumulator, uint8_t* out) {
    // Averages left and right. The sum is taken in 64 bits because two large values could overflow
    // 32; an odd value at the end is left out.
    for (size_t i = 0; i + 1 < accumulator.size(); i += 2) {
        out[i / 2] =
            to_unsigned8(static_cast<int32_t>((static_cast<int64_t>(accumulator[i]) + accumulator[i + 1]) / 2));
    }
}

}  // namespace soundkit
