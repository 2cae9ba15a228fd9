/*
 * Computes one output frame of a voice: it interpolates, scales and pans a sample, then advances
 * the address and loops or stops at the end.
 */
#include "pc/sound/ultrasound_voice.h"

namespace pc {

namespace {
constexpr int fraction_bits = 9;
constexpr uint32_t address_mask = 0xFFFFF;

int32_t gain_of(uint16_t volume) {
    const uint32_t v = volume >> 4;
    // FFF0h gives 511 << 15, just under 2^24; even volume 0 leaves a gain of 256.
    return static_cast<int32_t>((256 + (v & 0xFF)) << (v >> 8));  // of 2^24
}
}  // namespace

void UltrasoundVoice::mix_frame(std::span<const uint8_t> memory, int32_t& left, int32_t& right) {
    if (!running()) return;
    const uint32_t at = (current >> fraction_bits) & address_mask;
    const int32_t fraction = static_cast<int32_t>(current & ((1u << fraction_bits) - 1));
    const int32_t a = static_cast<int8_t>(memory[at]);
    const int32_t b = static_cast<int8_t>(memory[(at + 1) & address_mask]);
    // Halfway from 64 to 66: (64 x 512 + 2 x 256) >> 1 = 16640, which is 65 x 256.
    const int32_t sample = (a * 512 + (b - a) * fraction) >> 1;  // 16-bit steps
    const int64_t out = (static_cast<int64_t>(sample) * gain_of(volume)) >> 24;
    const int32_t p = pan > 15 ? 15 : pan;
    left += static_cast<int32_t>(out * (15 - p) / 15);
    right += static_cast<int32_t>(out * p / 15);

    current += frequency >> 1;
    if (current < end) return;
    if (control & loop) {
        const uint32_t length = end > start ? end - start : 0;
        if (length == 0) {
            current = start;
        } else {
            // Keeps the overshoot past the end, so the loop's pitch holds; the remainder covers
            // steps longer than the loop.
            current = start + (current - end) % length;
        }
        return;
    }
    current = end;
    control |= stopped;
}

}  // namespace pc
