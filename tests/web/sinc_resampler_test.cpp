/*
 * Runs web::SincResampler over a made-up stereo signal, first beside host::Resampler at several
 * input rates, then against itself with the input cut into different pieces. Samples are
 * interleaved floats, so sizes and indices count two per frame. Each run takes a fresh converter,
 * since finish() ends its stream.
 */
#include "web/sinc_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/audio/resampler.h"
#include "host/base/audio_rate.h"

namespace {

// Two tones inside the passband and a click, stereo, at the given rate.
std::vector<float> test_signal(double rate_hz, size_t frames) {
    std::vector<float> stereo;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        // The second tone follows the rate, 2400 Hz at 8000 and 13230 Hz at 44100, so it stays
        // below half of it.
        const double tones =
            8000 * std::sin(2 * std::numbers::pi * 440 * t) + 4000 * std::sin(2 * std::numbers::pi * 0.3 * rate_hz * t);
        stereo.push_back(static_cast<float>(tones));
        // The right side is the left inverted at half strength, so the two channels differ.
        stereo.push_back(static_cast<float>(i == frames / 2 ? 16000 : -tones / 2));
    }
    return stereo;
}

template <typename Converter>
std::vector<float> converted(Converter& converter, const std::vector<float>& stereo, size_t piece_frames) {
    std::vector<float> out;
    // Pieces end on whole frames and the last may be shorter: 11025 frames in pieces of 333 leave
    // 36. piece_frames must not be 0, or the loop never advances.
    for (size_t at = 0; at < stereo.size(); at += 2 * piece_frames) {
        const size_t end = std::min(stereo.size(), at + 2 * piece_frames);
        converter.push(std::span<const float>(stereo.data() + at, end - at), out);
    }
    converter.finish(out);
    return out;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < to; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    // Dividing by both energies makes 1 a perfect match whatever the gain, so a difference in
    // level alone goes unseen. A silent range gives NaN, which fails the comparison.
    return ab / std::sqrt(aa * bb);
}

// The native host's libsamplerate and the page's filter hear the same signal at the same times.
TEST(SincResampler, GivesTheNativeResamplersOutputAtTheSameTimes) {
    for (const double rate_hz : {8000.0, 11025.0, 22222.0, 44100.0, 45454.0, 47727.0}) {
        const std::vector<float> input = test_signal(rate_hz, static_cast<size_t>(rate_hz / 2));
        web::SincResampler ours(rate_hz, host::mix_rate_hz);
        host::Resampler native(rate_hz, host::mix_rate_hz);
        const std::vector<float> a = converted(ours, input, 4096);
        const std::vector<float> b = converted(native, input, 4096);
        // libsamplerate gives up to its look-ahead less at the end.
        ASSERT_GE(a.size(), b.size()) << rate_hz;
        // The subtraction is unsigned and relies on the check before it. The limit is 216 frames.
        ASSERT_LE(a.size() - b.size(), 2u * 216) << rate_hz;
        // Away from the ends, where the two filters see the silence past them differently.
        const size_t margin = 2 * 480;
        EXPECT_GT(correlation(a, b, margin, std::min(a.size(), b.size()) - margin), 0.9999) << rate_hz;
    }
}

TEST(SincResampler, GivesTheSameOutputHoweverTheInputIsCut) {
    const std::vector<float> input = test_signal(22050, 11025);
    web::SincResampler whole(22050, host::mix_rate_hz), pieces(22050, host::mix_rate_hz),
        frames(22050, host::mix_rate_hz);
    // input.size() counts floats, twice the frames, so everything goes in with one push.
    const std::vector<float> expected = converted(whole, input, input.size());
    EXPECT_EQ(converted(pieces, input, 333), expected);
    EXPECT_EQ(converted(frames, input, 1), expected);
}

}  // namespace
