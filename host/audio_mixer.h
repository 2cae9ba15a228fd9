#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "pc/core/audio.h"

namespace host {

// The host's sound: every source the machine plays (the sound card, the
// speaker) taken at its own rate and format, placed at its exact emulated
// times, resampled by linear interpolation to one fixed rate, summed and
// clipped to signed 16-bit stereo. Output frame k stands for emulated time
// k / 48000 s; each source is heard one of its own frames late, so that the
// frames an output frame needs have always been played by then. The same
// blocks give the same output, sample for sample.
class AudioMixer {
public:
    static constexpr uint32_t rate_hz = 48000;
    using Sink = std::function<void(std::span<const int16_t> stereo_frames)>;

    explicit AudioMixer(Sink sink) : sink_(std::move(sink)) {}

    void add(const pc::AudioBlock& block);
    // Mixes every output frame before until_ps and hands them to the sink.
    void mix_until(int64_t until_ps);

private:
    // What one source played without a break, as 16-bit steps, left and right.
    struct Run {
        pc::AudioFormat format;
        int64_t start_ps = 0;
        uint64_t first_output = 0;  // the first output frame at or after its start
        uint64_t base = 0;          // the run frame that samples[0..1] holds
        std::vector<int32_t> samples;

        int32_t at(int64_t frame, int channel) const;
    };
    using Stream = std::deque<Run>;

    static uint64_t first_output_at(int64_t at_ps);
    void mix_run(Run& run, uint64_t from, uint64_t to, std::vector<int32_t>& mix);
    void trim(Stream& stream);

    Sink sink_;
    std::array<Stream, pc::audio_source_count> streams_;
    uint64_t next_frame_ = 0;
    std::vector<int32_t> mix_;
    std::vector<int16_t> out_;
};

}  // namespace host
