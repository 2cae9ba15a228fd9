#include <algorithm>

#include "soundkit/mixer.h"

namespace soundkit {

namespace {
// The accumulator counts 1/256 of a 16-bit step.
constexpr int accumulator_shift_16 = 8;
constexpr int accumulator_shift_8 = 16;

int16_t to_signed16(int32_t value) {
    return static_cast<int16_t>(std::clamp(value >> accumulator_shift_16, -32768, 32767));
}
uint8_t to_unsigned8(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value >> accumulator_shift_8, -128, 127) + 128);
}
}  // namespace

template <>
void write_output<Signed16Stereo>(std::span<const int32_t> accumulator, int16_t* out) {
    for (size_t i = 0; i < accumulator.size(); ++i) out[i] = to_signed16(accumulator[i]);
}

template <>
void write_output<Unsigned8Stereo>(std::span<const int32_t> accumulator, uint8_t* out) {
    for (size_t i = 0; i < accumulator.size(); ++i) out[i] = to_unsigned8(accumulator[i]);
}

template <>
void write_output<Unsigned8Mono>(std::span<const int32_t> accumulator, uint8_t* out) {
    for (size_t i = 0; i + 1 < accumulator.size(); i += 2) {
        out[i / 2] =
            to_unsigned8(static_cast<int32_t>((static_cast<int64_t>(accumulator[i]) + accumulator[i + 1]) / 2));
    }
}

}  // namespace soundkit
