#include "soundkit/mixer_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVAX_MIXER_SSSE3 1
#endif

namespace soundkit::simd {

#ifdef KORVAX_MIXER_SSSE3

bool available() { return __builtin_cpu_supports("ssse3"); }

namespace {
constexpr uint64_t max_step = uint64_t{4} << 32;  // four frames then span at most 13 bytes

// The attribute allows SSSE3 in this function alone, whatever the build's baseline, so it may only
// be called after a processor check.
__attribute__((target("ssse3"))) uint32_t mix4(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step,
                                               int32_t* out, uint32_t frames, int32_t left, int32_t right) {
    if (step >= max_step) return 0;
    // The 0 beside each gain cancels the upper half of the 32-bit sample in the multiply-add. This
    // works because a blended sample lies between -32768 and 32512 and so fits in the lower 16
    // bits.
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
        // The load takes 16 bytes even where the four frames need fewer, so the whole window must
        // end by `end`. The last frames of a sample are therefore left undone.
        if (index + 16 > end) break;
        // Exact positions of the four frames relative to `index`, as 32.32.
        const __m128i base = _mm_set1_epi64x(static_cast<int64_t>(p & 0xFFFFFFFFu));
        const __m128 r01 = _mm_castsi128_ps(_mm_add_epi64(base, steps01));
        const __m128 r23 = _mm_castsi128_ps(_mm_add_epi64(base, steps23));
        // The high half of each 64-bit position is the byte offset, the low half the fraction.
        // With a step below 4 the last offset is at most 12, so its neighbour at 13 is still in
        // the window.
        const __m128i offsets = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
        // Only the top 8 bits of the fraction count, giving weights 0 to 255: a fraction of one
        // half, 0x80000000, becomes 128.
        const __m128i fractions =
            _mm_srli_epi32(_mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0))), 24);
        // a and b of each frame as signed words: [a0, b0, a1, b1, ...].
        const __m128i spread = _mm_or_si128(offsets, _mm_slli_epi32(offsets, 16));
        // A selector byte with its top bit set makes the shuffle write 0, so each sample lands
        // alone in the low byte of its word; the shifts by 8 below then extend its sign.
        const __m128i select = _mm_add_epi8(spread, word_select);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
        const __m128i ab = _mm_srai_epi16(_mm_slli_epi16(_mm_shuffle_epi8(window, select), 8), 8);
        const __m128i aa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ab, 0xA0), 0xA0);
        // Takes a away from the odd words only, which leaves [a, b - a]. The difference is at most
        // 255 either way and fits in 16 bits.
        const __m128i a_and_delta = _mm_sub_epi16(ab, _mm_and_si128(aa, odd_words));
        // a x 256 + (b - a) x fraction, one int32 per frame.
        const __m128i samples = _mm_madd_epi16(a_and_delta, _mm_or_si128(weight_a, _mm_slli_epi32(fractions, 16)));
        __m128i* o = reinterpret_cast<__m128i*>(out + 2 * done);
        // Each sample is doubled, once for left and once for right. A sample of 3840 at gain 64
        // adds 245760 >> 5 = 7680.
        const __m128i first = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(samples, samples), gains), 5);
        const __m128i second = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(samples, samples), gains), 5);
        _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), first));
        _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), second));
    }
    position = p;
    return done;
}

// The same as the SSSE3 loop in each 128-bit lane: the low lane mixes frames
// 0-3 from its own 16-byte window, the high lane frames 4-7 from another.
__attribute__((target("avx2"))) uint32_t mix8(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step,
                                              int32_t* out, uint32_t frames, int32_t left, int32_t right) {
    if (step >= max_step) return 0;
    const auto l = static_cast<int16_t>(left);
    const auto r = static_cast<int16_t>(right);
    const __m256i gains = _mm256_setr_epi16(l, 0, r, 0, l, 0, r, 0, l, 0, r, 0, l, 0, r, 0);
    const auto s = static_cast<int64_t>(step);
    const __m256i steps01 = _mm256_set_epi64x(s, 0, s, 0);
    const __m256i steps23 = _mm256_set_epi64x(3 * s, 2 * s, 3 * s, 2 * s);
    const __m256i word_select =
        _mm256_setr_epi8(0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128, 0,
                         -128, 1, -128, 0, -128, 1, -128, 0, -128, 1, -128);
    const __m256i odd_words = _mm256_setr_epi16(0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1);
    const __m256i weight_a = _mm256_setr_epi16(256, 0, 256, 0, 256, 0, 256, 0, 256, 0, 256, 0, 256, 0, 256, 0);
    uint64_t p = position;
    uint32_t done = 0;
    for (; done + 8 <= frames; done += 8, p += 8 * step) {
        // The position of frame 4, where the high lane starts.
        const uint64_t q = p + 4 * step;
        const auto low_index = static_cast<uint32_t>(p >> 32);
        const auto high_index = static_cast<uint32_t>(q >> 32);
        // The high window starts no lower than the low one, so checking its end covers both.
        if (high_index + 16 > end) break;
        const __m256i base =
            _mm256_set_epi64x(static_cast<int64_t>(q & 0xFFFFFFFFu), static_cast<int64_t>(q & 0xFFFFFFFFu),
                              static_cast<int64_t>(p & 0xFFFFFFFFu), static_cast<int64_t>(p & 0xFFFFFFFFu));
        const __m256 r01 = _mm256_castsi256_ps(_mm256_add_epi64(base, steps01));
        const __m256 r23 = _mm256_castsi256_ps(_mm256_add_epi64(base, steps23));
        const __m256i offsets = _mm256_castps_si256(_mm256_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256i fractions =
            _mm256_srli_epi32(_mm256_castps_si256(_mm256_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0))), 24);
        const __m256i spread = _mm256_or_si256(offsets, _mm256_slli_epi32(offsets, 16));
        const __m256i select = _mm256_add_epi8(spread, word_select);
        // The byte shuffle can't reach across from one 128-bit lane to the other, so each lane
        // needs a window of its own.
        const __m256i window = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + low_index))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + high_index)), 1);
        const __m256i ab = _mm256_srai_epi16(_mm256_slli_epi16(_mm256_shuffle_epi8(window, select), 8), 8);
        const __m256i aa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ab, 0xA0), 0xA0);
        const __m256i a_and_delta = _mm256_sub_epi16(ab, _mm256_and_si256(aa, odd_words));
        const __m256i samples =
            _mm256_madd_epi16(a_and_delta, _mm256_or_si256(weight_a, _mm256_slli_epi32(fractions, 16)));
        // Per lane: frames 0-1 and 2-3 (4-5 and 6-7 above), put back in order below.
        const __m256i first = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi32(samples, samples), gains), 5);
        const __m256i second = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi32(samples, samples), gains), 5);
        __m256i* o = reinterpret_cast<__m256i*>(out + 2 * done);
        // `first` holds frames 0-1 and 4-5, `second` 2-3 and 6-7: 0x20 joins their low lanes and
        // 0x31 their high ones.
        const __m256i frames_0_3 = _mm256_permute2x128_si256(first, second, 0x20);
        const __m256i frames_4_7 = _mm256_permute2x128_si256(first, second, 0x31);
        _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), frames_0_3));
        _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), frames_4_7));
    }
    position = p;
    return done;
}

// While a step stays below one byte, eight frames span at most ten bytes:
// one 16-byte window serves them all, and their positions relative to it
// come from 32-bit sums of the position's fraction and k x step, a carry
// out of which moves a frame one byte on. The lanes hold frames 0, 1, 4, 5
// and 2, 3, 6, 7, so that the two halves of the output come out in order.
__attribute__((target("avx2"))) uint32_t mix8_one_window(const int8_t* data, uint32_t end, uint64_t& position,
                                                         uint64_t step, int32_t* out, uint32_t frames, int32_t left,
                                                         int32_t right) {
    if (step >= uint64_t{1} << 32) return 0;
    const auto l = static_cast<int16_t>(left);
    const auto r = static_cast<int16_t>(right);
    const __m256i gains = _mm256_setr_epi16(l, 0, r, 0, l, 0, r, 0, l, 0, r, 0, l, 0, r, 0);
    alignas(32) uint32_t fraction_steps[8];
    alignas(32) int32_t byte_steps[8];  // whole bytes of k x step, plus one
    constexpr int frame_of_lane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int lane = 0; lane < 8; ++lane) {
        const uint64_t k_steps = static_cast<uint64_t>(frame_of_lane[lane]) * step;
        fraction_steps[lane] = static_cast<uint32_t>(k_steps);
        byte_steps[lane] = static_cast<int32_t>(k_steps >> 32) + 1;
    }
    const __m256i k_fractions = _mm256_load_si256(reinterpret_cast<const __m256i*>(fraction_steps));
    const __m256i k_bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(byte_steps));
    // A lane's byte offset into its bytes 1 and 3, one more into byte 3: the window's a and b land in the
    // high bytes of the lane's two words (what bytes 0 and 2 pick, the shift drops).
    const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12,
                                            -128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12);
    const __m256i next_byte = _mm256_set1_epi32(0x01000000);
    const __m256i weight_256 = _mm256_set1_epi32(256);
    uint64_t p = position;
    const uint64_t eight_steps = 8 * step;
    int32_t* o = out;
    for (uint32_t left_over = frames; left_over >= 8; left_over -= 8, o += 16, p += eight_steps) {
        const auto index = static_cast<uint32_t>(p >> 32);
        if (index + 16 > end) break;
        const __m256i fraction = _mm256_set1_epi32(static_cast<int32_t>(p & 0xFFFFFFFFu));
        const __m256i sums = _mm256_add_epi32(fraction, k_fractions);
        // -1 where the sum did not carry: the lane's whole bytes less one.
        const __m256i no_carry = _mm256_cmpeq_epi32(_mm256_max_epu32(sums, fraction), sums);
        const __m256i offsets = _mm256_add_epi32(k_bytes, no_carry);
        const __m256i select = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, spread), next_byte);
        const __m256i window =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index)));
        // a and b of each frame as signed words.
        const __m256i ab = _mm256_srai_epi16(_mm256_shuffle_epi8(window, select), 8);
        // a x (256 - fraction) + b x fraction, which is a x 256 + (b - a) x fraction.
        const __m256i fractions = _mm256_srli_epi32(sums, 24);
        const __m256i weights =
            _mm256_or_si256(_mm256_sub_epi32(weight_256, fractions), _mm256_slli_epi32(fractions, 16));
        const __m256i samples = _mm256_madd_epi16(ab, weights);
        const __m256i frames_0_3 =
            _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi32(samples, samples), gains), 5);
        const __m256i frames_4_7 =
            _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi32(samples, samples), gains), 5);
        __m256i* to = reinterpret_cast<__m256i*>(o);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), frames_0_3));
        _mm256_storeu_si256(to + 1, _mm256_add_epi32(_mm256_loadu_si256(to + 1), frames_4_7));
    }
    position = p;
    return static_cast<uint32_t>(o - out) / 2;
}

}  // namespace

// The processor is asked once, on the first call. When this returns 0, position and out are as
// they were, so the frames can still be mixed another way.
uint32_t mix_stereo_ssse3(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out,
                          uint32_t frames, int32_t left, int32_t right) {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3 ? mix4(data, end, position, step, out, frames, left, right) : 0;
}

uint32_t mix_stereo_avx2(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out,
                         uint32_t frames, int32_t left, int32_t right) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!avx2) return 0;
    if (step < uint64_t{1} << 32) return mix8_one_window(data, end, position, step, out, frames, left, right);
    return mix8(data, end, position, step, out, frames, left, right);
}

// The second call relies on the first having moved position; only out and frames are adjusted
// here. With 13 frames, both instruction sets and enough data, AVX2 does 8 and SSSE3 4, and the
// result of 12 leaves one frame to the caller.
uint32_t mix_stereo(const int8_t* data, uint32_t end, uint64_t& position, uint64_t step, int32_t* out, uint32_t frames,
                    int32_t left, int32_t right) {
    const uint32_t wide = mix_stereo_avx2(data, end, position, step, out, frames, left, right);
    return wide +
           mix_stereo_ssse3(data, end, position, step, out + 2 * static_cast<size_t>(wide), frames - wide, left, right);
}

#else

bool available() { return false; }

// 0 frames done is an ordinary result on x86 too, so callers need no platform check of their own.
uint32_t mix_stereo_ssse3(const int8_t*, uint32_t, uint64_t&, uint64_t, int32_t*, uint32_t, int32_t, int32_t) {
    return 0;
}
uint32_t mix_stereo_avx2(const int8_t*, uint32_t, uint64_t&, uint64_t, int32_t*, uint32_t, int32_t, int32_t) {
    return 0;
}
uint32_t mix_stereo(const int8_t*, uint32_t, uint64_t&, uint64_t, int32_t*, uint32_t, int32_t, int32_t) { return 0; }

#endif

}  // namespace soundkit::simd
