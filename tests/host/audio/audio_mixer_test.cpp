// The host's mix: sources at their own rates and formats, placed at their
// exact emulated times, resampled to the mix's rate, summed and clipped.
#include "host/audio/audio_mixer.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/core/sample_clock.h"
#include "support/frequency_bins.h"

namespace {

constexpr int64_t second = pc::ps_per_second;
constexpr uint32_t rate_hz = host::mix_rate_hz;
constexpr double pi = 3.14159265358979323846;

struct Capture {
    std::vector<int16_t> frames;
    host::AudioMixer mixer{[this](std::span<const int16_t> f) { frames.insert(frames.end(), f.begin(), f.end()); }};
};

// `seconds` of a sine (left) and its negative (right, when stereo), in the format, as the device's bytes.
std::vector<uint8_t> sine(const pc::AudioFormat& format, double hz, double seconds, double amplitude) {
    const auto frames = static_cast<size_t>(seconds * format.rate.hz());
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < frames; ++n) {
        const double v = amplitude * std::sin(2 * pi * hz * static_cast<double>(n) / format.rate.hz());
        for (int c = 0; c < format.channels; ++c) {
            const double s = c == 0 ? v : -v;
            if (format.encoding == pc::SampleEncoding::unsigned8) {
                bytes.push_back(static_cast<uint8_t>(std::lround(s / 256) + 128));
            } else {
                const auto w = static_cast<uint16_t>(static_cast<int16_t>(std::lround(s)));
                bytes.push_back(static_cast<uint8_t>(w));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            }
        }
    }
    return bytes;
}

// Hands the bytes over in pieces of `piece` frames.
void add(host::AudioMixer& mixer, pc::AudioSource source, const pc::AudioFormat& format, int64_t start_ps,
         const std::vector<uint8_t>& bytes, size_t piece) {
    const size_t frame = format.bytes_per_frame();
    for (size_t at = 0; at < bytes.size(); at += piece * frame) {
        pc::AudioBlock block{source, format, start_ps, at / frame, {}};
        block.bytes = std::span<const uint8_t>(bytes).subspan(at, std::min(piece * frame, bytes.size() - at));
        mixer.add(block);
    }
}

TEST(AudioMixer, EachFormatIsHeardAtItsOwnTimesAtTheMixRate) {
    const pc::AudioFormat formats[] = {
        {{1'000'000, 125}, 1, pc::SampleEncoding::unsigned8},  // Sound Blaster, 8000 Hz
        {{1'000'000, 46}, 2, pc::SampleEncoding::unsigned8},   // Sound Blaster Pro, 21739.1 Hz
        {{44100, 1}, 2, pc::SampleEncoding::signed16},         // Sound Blaster 16
        {{9'878'400, 256}, 2, pc::SampleEncoding::signed16},   // Gravis Ultrasound, 16 voices
        {{1'193'182, 25}, 1, pc::SampleEncoding::signed16},    // the speaker
    };
    for (const pc::AudioFormat& format : formats) {
        SCOPED_TRACE(format.rate.hz());
        Capture capture;
        const int64_t start_ps = second / 4 + 12345;
        add(capture.mixer, pc::AudioSource::sound_blaster, format, start_ps, sine(format, 200, 1.0, 20000), 333);
        capture.mixer.play_until(3 * second / 2);
        capture.mixer.finish();
        ASSERT_EQ(capture.frames.size(), 2u * rate_hz * 3 / 2);
        // The run starts on the first output frame at or after its start.
        const int64_t first_output = (start_ps * rate_hz + second - 1) / second;
        double worst = 0;
        for (size_t k = 0; k < rate_hz * 3 / 2; ++k) {
            const double in = static_cast<double>(static_cast<int64_t>(k) - first_output) / rate_hz;
            const double expected = in < 0 || in >= 1.0 ? 0.0 : 20000 * std::sin(2 * pi * 200 * in);
            if (std::abs(in) < 3e-3 || std::abs(in - 1.0) < 3e-3) continue;  // the steps in and out ring
            const double right = format.channels == 2 ? -expected : expected;
            worst = std::max(
                {worst, std::abs(capture.frames[2 * k] - expected), std::abs(capture.frames[2 * k + 1] - right)});
        }
        EXPECT_LT(worst, format.encoding == pc::SampleEncoding::unsigned8 ? 300.0 : 60.0);
    }
}

TEST(AudioMixer, TheOutputIsTheSameHoweverTheBlocksAndBeatsFall) {
    const pc::AudioFormat card{{1'000'000, 46}, 2, pc::SampleEncoding::unsigned8};
    const pc::AudioFormat speaker{{1'193'182, 25}, 1, pc::SampleEncoding::signed16};
    const std::vector<uint8_t> music = sine(card, 440, 0.5, 15000);
    const std::vector<uint8_t> beep = sine(speaker, 300, 0.2, 6000);
    std::vector<std::vector<int16_t>> outputs;
    for (const size_t piece : {1u, 97u, 100000u}) {
        Capture capture;
        add(capture.mixer, pc::AudioSource::sound_blaster, card, 7 * pc::ps_per_ms, music, piece);
        add(capture.mixer, pc::AudioSource::speaker, speaker, 0, beep, piece + 3);
        for (int64_t t = piece; t <= 600 * pc::ps_per_ms; t += static_cast<int64_t>(piece) * pc::ps_per_us) {
            capture.mixer.play_until(t);
        }
        capture.mixer.play_until(600 * pc::ps_per_ms);
        capture.mixer.finish();
        outputs.push_back(capture.frames);
    }
    ASSERT_EQ(outputs[0].size(), 2u * rate_hz * 6 / 10);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

// A run heard from a moment on (a seek's): the mix starts at that moment's frame, handed the blocks from there
// alone, and is the whole mix's from there once the resampler has settled, on a rate whose frames fall on the
// output's grid now and then (a Sound Blaster Pro's) and on one whose frames hardly ever do (the speaker's).
TEST(AudioMixer, AMixFromAFrameOnIsTheWholeMixsThereOnceSettled) {
    const pc::AudioFormat formats[] = {
        {{1'000'000, 46}, 2, pc::SampleEncoding::unsigned8},
        {{1'193'182, 25}, 1, pc::SampleEncoding::signed16},
    };
    for (const pc::AudioFormat& format : formats) {
        SCOPED_TRACE(format.rate.hz());
        const std::vector<uint8_t> music = sine(format, 440, 1.0, 15000);
        Capture whole;
        add(whole.mixer, pc::AudioSource::sound_blaster, format, 7 * pc::ps_per_ms, music, 100);
        whole.mixer.play_until(second);

        Capture tail;
        constexpr uint64_t from_frame = 24000;  // half a second in
        tail.mixer.start_at_frame(from_frame);
        const size_t frame_bytes = format.bytes_per_frame();
        const auto from_run_frame = static_cast<size_t>(0.49 * format.rate.hz());  // the blocks from a little before
        pc::AudioBlock block{pc::AudioSource::sound_blaster, format, 7 * pc::ps_per_ms, from_run_frame, {}};
        block.bytes = std::span<const uint8_t>(music).subspan(from_run_frame * frame_bytes);
        tail.mixer.add(block);
        tail.mixer.play_until(second);
        ASSERT_EQ(tail.frames.size(), whole.frames.size() - 2 * from_frame);
        constexpr size_t settled = 2 * 4800;  // 100 ms, stereo samples
        int worst = 0;
        for (size_t i = settled; i < tail.frames.size(); ++i) {
            worst = std::max(worst, std::abs(tail.frames[i] - whole.frames[2 * from_frame + i]));
        }
        EXPECT_LE(worst, 2);
    }
}

TEST(AudioMixer, SourcesAddUpAndTheSumIsClipped) {
    const pc::AudioFormat format{{rate_hz, 1}, 1, pc::SampleEncoding::signed16};  // no resampling
    auto level = [&](int16_t v) {
        const auto w = static_cast<uint16_t>(v);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4800; ++i) {
            bytes.push_back(static_cast<uint8_t>(w));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        return bytes;
    };
    struct Case {
        int16_t card;
        int16_t speaker;
        int16_t heard;
        bool clipped;  // the mixer says it saturated (a sum at full scale is not a clip)
    };
    for (const Case c : {Case{20000, 6000, 26000, false}, Case{30000, 6000, 32767, true},
                         Case{-30000, -6000, -32768, true}, Case{6000, -6000, 0, false}}) {
        Capture capture;
        add(capture.mixer, pc::AudioSource::sound_blaster, format, 0, level(c.card), 4800);
        add(capture.mixer, pc::AudioSource::speaker, format, 0, level(c.speaker), 4800);
        capture.mixer.play_until(second / 10);
        capture.mixer.finish();
        EXPECT_EQ(capture.frames[2 * 2400], c.heard);
        EXPECT_EQ(capture.frames[2 * 2400 + 1], c.heard);
        EXPECT_EQ(capture.mixer.clipped_samples() > 0, c.clipped) << c.card << " + " << c.speaker;
    }
}

// A 2 kHz tone from a card at 22 kHz: what the mix holds above the card's
// band (its images, and aliases) lies at least 90 dB under the tone.
TEST(AudioMixer, ImagesOfATwentyTwoKilohertzCardAreNinetyDecibelsDown) {
    const pc::AudioFormat formats[] = {
        {{22050, 1}, 2, pc::SampleEncoding::signed16},
        {{1'000'000, 45}, 2, pc::SampleEncoding::unsigned8},  // Sound Blaster Pro, 22222 Hz
    };
    for (const pc::AudioFormat& format : formats) {
        SCOPED_TRACE(format.rate.hz());
        Capture capture;
        add(capture.mixer, pc::AudioSource::sound_blaster, format, 0, sine(format, 2000, 2.0, 16000), 512);
        capture.mixer.play_until(2 * second);
        capture.mixer.finish();
        const std::vector<double> spectrum = test::kaiser_spectrum(capture.frames, 12000, 0);
        EXPECT_LT(test::level_above_db(spectrum, rate_hz, 2000, 50, format.rate.hz() / 2 + 500), -90.0);
    }
}

}  // namespace
