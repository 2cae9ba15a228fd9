#pragma once

#include <cstdint>

// The mixer's common case four frames at a time with SSSE3 byte shuffles,
// where the processor has them: the same samples, bit for bit, as the
// plain loop. The plain loop takes whatever this leaves.
namespace soundkit::simd {

bool available();

// Mixes up to `frames` frames of one voice, four at a time, while the step
// is below 4 bytes and every frame's 16-byte window lies inside [0, end):
// adds (interpolated sample x left) >> 5 and (... x right) >> 5 to `out`
// (left, right, ...) and moves `position` on. Returns the frames done, a
// multiple of 4. Gains must fit in 15 bits.
uint32_t mix_stereo(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out, uint32_t frames,
                    int32_t left, int32_t right);

}  // namespace soundkit::simd
