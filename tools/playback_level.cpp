/*
 * Raises 16-bit audio by a default gain, held back where the peak would pass full scale. When the
 * peak is not known beforehand, Raise::next raises blocks with the default gain for as long as
 * that still fits the peak so far, and passes later blocks on unchanged. After the last block,
 * settle_wave rewrites the part of the file whose gain differs from the final one. The running
 * peak and the two sample counts in Raise tell it which part that is, so next must have seen every
 * sample first.
 */
#include "tools/playback_level.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvax::playback_level {

namespace {
constexpr double full_scale = 32767;
// Where soft_limited starts to bend: 24575.25.
constexpr double knee = 0.75 * full_scale;
constexpr off_t wave_header_bytes = 44;
constexpr int gain_bits = 12;  // gains in steps of 1/4096
constexpr int32_t unity = 1 << gain_bits;
constexpr size_t block_samples = 1 << 18;

// A gain up to 8 keeps a sample times its steps inside 32 bits, and inside 16 for the vector form.
int32_t steps_of(double gain) { return static_cast<int32_t>(std::lround(std::clamp(gain, 0.0, 7.99) * unity)); }

// Adding half a step before the shift rounds to the nearest value, ties upwards: at 6144 steps
// (1.5), 3 gives 5 and -3 gives -4.
int16_t scaled(int sample, int32_t steps) {
    return static_cast<int16_t>(std::clamp((sample * steps + (1 << (gain_bits - 1))) >> gain_bits, -32768, 32767));
}

// `in` times `steps`/4096 into `out` (which may be `in`): on eight samples at a
// time the 32-bit products are formed from their two halves, and packing
// them back to 16 bits clamps them as the scalar form does.
void scale_into(const int16_t* in, int16_t* out, size_t count, int32_t steps) {
    size_t i = 0;
#if defined(__SSE2__)
    // The factor is a signed 16-bit lane. The largest that steps_of gives is 32727, which fits.
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(steps));
    const __m128i half = _mm_set1_epi32(1 << (gain_bits - 1));
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i low = _mm_mullo_epi16(x, factor);
        const __m128i high = _mm_mulhi_epi16(x, factor);
        // Interleaving the low and high halves restores four whole 32-bit products, which are then
        // rounded just as scaled does it.
        const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), gain_bits);
        const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), gain_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(first, second));
    }
#endif
    // The last samples, fewer than eight, or all of them without SSE2.
    for (; i < count; ++i) out[i] = scaled(in[i], steps);
}

// The steps a render of this peak is raised by.
int32_t steps_for_peak(int peak) { return steps_of(peak_limited_gain(default_gain, peak)); }

// Whether samples up to `peak` in size stay inside 16 bits when raised by `steps`, so that the raise can be undone.
bool fits(int peak, int32_t steps) {
    // Both signs are tested. At 8192 steps (2.0), a peak of 16383 gives 32766 and fits; 16384
    // gives 32768 and does not.
    return (peak * steps + (1 << (gain_bits - 1))) >> gain_bits <= 32767 &&
           (-peak * steps + (1 << (gain_bits - 1))) >> gain_bits >= -32768;
}

// A WAVE's little-endian samples as the host's, or back.
void swap_if_big_endian(std::span<int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) return;
    for (int16_t& s : samples) {
        const auto v = static_cast<uint16_t>(s);
        s = static_cast<int16_t>(static_cast<uint16_t>(v << 8 | v >> 8));
    }
}
}  // namespace

// A peak of 20000 limits a gain of 2 to about 1.64. Silence keeps the gain as it is and avoids a
// division by zero.
double peak_limited_gain(double gain, int peak) {
    if (peak <= 0) return gain;
    return std::min(gain, full_scale / peak);
}

// Linear up to the knee; above it tanh squeezes the excess into the room left below full scale,
// joining without a step or a kink. 20000 at gain 2 would be 40000 and comes out near 32396.
int16_t soft_limited(int sample, double gain) {
    const double x = sample * gain;
    const double size = std::abs(x);
    if (size <= knee) return static_cast<int16_t>(std::lround(x));
    const double bent = knee + (full_scale - knee) * std::tanh((size - knee) / (full_scale - knee));
    return static_cast<int16_t>(std::copysign(std::floor(bent), x));
}

// The result is an int because -32768 has the size 32768, which 16 bits cannot hold. For the same
// reason the highest and lowest samples are tracked apart instead of taking absolute values. No
// samples give 0.
int peak_of(std::span<const int16_t> samples) {
    size_t i = 0;
    int most = 0;
    int least = 0;
#if defined(__SSE2__)
    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_setzero_si128();
    for (; i + 8 <= samples.size(); i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples.data() + i));
        high = _mm_max_epi16(high, x);
        low = _mm_min_epi16(low, x);
    }
    alignas(16) int16_t highs[8];
    alignas(16) int16_t lows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
    most = *std::max_element(highs, highs + 8);
    least = *std::min_element(lows, lows + 8);
#endif
    for (; i < samples.size(); ++i) {
        most = std::max<int>(most, samples[i]);
        least = std::min<int>(least, samples[i]);
    }
    return std::max(most, -least);
}

void scale_samples(std::span<int16_t> samples, double gain) {
    scale_into(samples.data(), samples.data(), samples.size(), steps_of(gain));
}

Raise::Raise() = default;

// With the peak given, the final gain applies from the first block and nothing is left to settle.
Raise::Raise(int known_peak) : peak_(known_peak), known_(true) {}

// The result is either the caller's own samples or a view of `raised_`, which the next raising
// call overwrites.
std::span<const int16_t> Raise::next(std::span<const int16_t> samples) {
    if (!known_) peak_ = std::max(peak_, peak_of(samples));
    const int32_t steps = known_ ? final_step() : steps_of(default_gain);
    // The peak already includes this block, so the block that rules out the default gain is itself
    // passed on unraised. The raised samples therefore form one unbroken stretch from the start.
    if (raising_ && !known_ && (steps_for_peak(peak_) != steps || !fits(peak_, steps))) raising_ = false;
    samples_ += samples.size();
    if (!raising_) return samples;
    raised_.resize(samples.size());
    scale_into(samples.data(), raised_.data(), samples.size(), steps);
    raised_samples_ += samples.size();
    return raised_;
}

int32_t Raise::final_step() const { return steps_for_peak(peak_); }

double Raise::gain() const { return static_cast<double>(final_step()) / unity; }

// With 1000 of 5000 samples raised, a final gain equal to the default leaves 1000 to 5000 to
// settle, unity leaves 0 to 1000, and a gain in between leaves all of them.
uint64_t Raise::unsettled_from() const {
    if (known_) return samples_;
    return final_step() == steps_of(default_gain) ? raised_samples_ : 0;
}

uint64_t Raise::unsettled_to() const {
    if (known_) return samples_;
    return final_step() == unity ? raised_samples_ : samples_;
}

// `first` is the position of written[0] in the whole stream; the unsettled range is cut to this
// block. Settle each sample once only, since a second pass would scale it again.
void Raise::settle(std::span<int16_t> written, uint64_t first) {
    const uint64_t from = std::clamp(unsettled_from(), first, first + written.size());
    const uint64_t to = std::clamp(unsettled_to(), from, first + written.size());
    const int32_t steps = final_step();
    // The raised samples: each written value stands for one played value (the raise never clipped), raised anew.
    const uint64_t raised_end = std::clamp(raised_samples_, from, to);
    if (from < raised_end) {
        // The table maps a written value to its final one, offset by 32768 to index from 0. It is
        // built once, so the peak must not change afterwards.
        if (settled_.empty()) {
            settled_.resize(65536);
            const int32_t raised_by = steps_of(default_gain);
            for (int x = -32768; x <= 32767; ++x) {
                // Inputs that would clip are left out, as several of them would share one entry.
                // With a raise of 2 and a final gain of 1.5, an original 5 was written as 10, and
                // the entry for 10 holds 8.
                if (fits(std::abs(x), raised_by)) settled_[scaled(x, raised_by) + 32768] = scaled(x, steps);
            }
        }
        for (uint64_t i = from; i < raised_end; ++i) {
            int16_t& s = written[i - first];
            s = settled_[s + 32768];
        }
    }
    // The rest was written unraised and takes the final gain directly.
    const uint64_t plain = std::max(raised_end, from);
    if (plain < to) scale_into(written.data() + (plain - first), written.data() + (plain - first), to - plain, steps);
}

bool settle_wave(const std::filesystem::path& path, Raise& raise, std::string& error) {
    const uint64_t from = raise.unsettled_from();
    const uint64_t to = raise.unsettled_to();
    // Nothing to change, so the file is not even opened.
    if (from >= to) return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<int16_t> block(block_samples);
    uint64_t at = from;
    bool ok = true;
    while (at < to) {
        // Sample 1000 lies at byte 44 + 2000 = 2044. The same offset serves the read and the write
        // back.
        const off_t offset = wave_header_bytes + static_cast<off_t>(at * sizeof(int16_t));
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), to - at)) * sizeof(int16_t);
        const ssize_t got = ::pread(fd, block.data(), want, offset);
        if (got < 0) ok = false;
        // The end of the file ends the loop without an error. A short read is settled as it is,
        // and `at` moves on by what was read.
        if (got <= 0) break;
        const std::span<int16_t> samples(block.data(), static_cast<size_t>(got) / sizeof(int16_t));
        if (samples.empty()) break;  // a last odd byte is no sample
        swap_if_big_endian(samples);
        raise.settle(samples, at);
        swap_if_big_endian(samples);
        const size_t bytes = samples.size() * sizeof(int16_t);
        if (::pwrite(fd, block.data(), bytes, offset) != static_cast<ssize_t>(bytes)) {
            ok = false;
            break;
        }
        at += samples.size();
    }
    // errno is taken before close can change it, and a failed close is reported only when nothing
    // failed earlier.
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace korvax::playback_level
