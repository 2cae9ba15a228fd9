#include "soundkit/mixer_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVAX_MIXER_SSSE3 1
#endif

namespace soundkit::simd {

#ifdef KORVAX_MIXER_SSSE3

bool available() { return __builtin_cpu_supports("ssse3"); }

__attribute__((target("ssse3"))) uint32_t mix_stereo(const int8_t* data, uint32_t end, uint64_t& position,
                                                     uint64_t step, int32_t* out, uint32_t frames, int32_t left,
                                                     int32_t right) {
    constexpr uint64_t max_step = uint64_t{4} << 32;  // four frames then span at most 13 bytes
    if (step >= max_step) return 0;
    const __m128i gains = _mm_setr_epi16(static_cast<int16_t>(left), 0, static_cast<int16_t>(right), 0,
                                         static_cast<int16_t>(left), 0, static_cast<int16_t>(right), 0);
    const __m128i steps01 = _mm_set_epi64x(static_cast<int64_t>(step), 0);
    const __m128i steps23 = _mm_set_epi64x(static_cast<int64_t>(3 * step), static_cast<int64_t>(2 * step));
    // Lane k's shuffle picks bytes off and off + 1 into its two words.
    const __m128i word_select = _mm_setr_epi8(0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128);
    const __m128i odd_words = _mm_setr_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    const __m128i weight_a = _mm_setr_epi16(256, 0, 256, 0, 256, 0, 256, 0);
    uint64_t p = position;
    uint32_t done = 0;
    for (; done + 4 <= frames; done += 4, p += 4 * step) {
        const uint32_t index = static_cast<uint32_t>(p >> 32);
        if (index + 16 > end) break;
        // Exact positions of the four frames relative to `index`, as 32.32.
        const __m128i base = _mm_set1_epi64x(static_cast<int64_t>(p & 0xFFFFFFFFu));
        const __m128 r01 = _mm_castsi128_ps(_mm_add_epi64(base, steps01));
        const __m128 r23 = _mm_castsi128_ps(_mm_add_epi64(base, steps23));
        const __m128i offsets = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i fractions =
            _mm_srli_epi32(_mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0))), 24);
        // a and b of each frame as signed words: [a0, b0, a1, b1, ...].
        const __m128i spread = _mm_or_si128(offsets, _mm_slli_epi32(offsets, 16));
        const __m128i select = _mm_add_epi8(spread, word_select);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
        const __m128i ab = _mm_srai_epi16(_mm_slli_epi16(_mm_shuffle_epi8(window, select), 8), 8);
        const __m128i aa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ab, 0xA0), 0xA0);
        const __m128i a_and_delta = _mm_sub_epi16(ab, _mm_and_si128(aa, odd_words));
        // a x 256 + (b - a) x fraction, one int32 per frame.
        const __m128i samples = _mm_madd_epi16(a_and_delta, _mm_or_si128(weight_a, _mm_slli_epi32(fractions, 16)));
        __m128i* o = reinterpret_cast<__m128i*>(out + 2 * done);
        const __m128i first = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(samples, samples), gains), 5);
        const __m128i second = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(samples, samples), gains), 5);
        _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), first));
        _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), second));
    }
    position = p;
    return done;
}

#else

bool available() { return false; }

uint32_t mix_stereo(const int8_t*, uint32_t, uint64_t&, uint64_t, int32_t*, uint32_t, int32_t, int32_t) { return 0; }

#endif

}  // namespace soundkit::simd
