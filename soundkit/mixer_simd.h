#pragma once

#include <cstdint>

// The mixer's common case four frames at a time with SSSE3 byte shuffles,
// where the processor has them, and eight at a time where it has AVX2: the
// same samples, bit for bit, as the plain loop. The plain loop takes
// whatever this leaves.
namespace soundkit::simd {

bool available();  // SSSE3, which mix_stereo needs

// Mixes up to `frames` frames of one voice, four at a time, while the step
// is below 4 bytes and every frame's 16-byte window lies inside [0, end):
// adds (interpolated sample x left) >> 5 and (... x right) >> 5 to `out`
// (left, right, ...) and moves `position` on. Returns the frames done, a
// multiple of 4. Gains must fit in 15 bits.
uint32_t mix_stereo(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out, uint32_t frames,
                    int32_t left, int32_t right);

// Its two halves: mix_stereo takes eight at a time where the processor has
// AVX2, then four at a time; each does nothing on a processor without it.
uint32_t mix_stereo_ssse3(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out,
                          uint32_t frames, int32_t left, int32_t right);
uint32_t mix_stereo_avx2(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out,
                         uint32_t frames, int32_t left, int32_t right);

}  // namespace soundkit::simd
