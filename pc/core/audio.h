#pragma once

#include <cstdint>
#include <span>

namespace pc {

// Frames a second as a ratio: the cards divide crystals that give no whole
// number of hertz (a time constant of 233 plays 43478.26... bytes a second).
struct SampleRate {
    uint64_t numerator = 0;
    uint64_t denominator = 1;

    double hz() const { return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator; }
    friend bool operator==(const SampleRate&, const SampleRate&) = default;
};

// Where a stretch of audio comes from; each is a stream of its own.
enum class AudioSource : uint8_t { sound_blaster, ultrasound, speaker };
constexpr int audio_source_count = 3;

enum class SampleEncoding : uint8_t {
    unsigned8,  // 0x80 is silence
    signed16,   // little-endian
};

// A device's own output format: left and right interleaved when stereo.
struct AudioFormat {
    SampleRate rate;
    uint8_t channels = 1;
    SampleEncoding encoding = SampleEncoding::unsigned8;

    uint32_t bytes_per_frame() const { return channels * (encoding == SampleEncoding::signed16 ? 2u : 1u); }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Consecutive frames of one source. A run is what a device plays without a
// break in one format: frame n of it sounds at run_start_ps + n / rate.
struct AudioBlock {
    AudioSource source = AudioSource::sound_blaster;
    AudioFormat format;
    int64_t run_start_ps = 0;
    uint64_t first_frame = 0;        // in the run
    std::span<const uint8_t> bytes;  // whole frames

    uint64_t frames() const { return bytes.size() / format.bytes_per_frame(); }
};

}  // namespace pc
