#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "host/audio/resampler.h"
#include "host/base/audio_rate.h"
#include "pc/core/audio.h"

namespace host {

// The host's sound: every source the machine plays (the sound card, the
// speaker) taken at its own rate and format, placed at its emulated times,
// band-limited and resampled to one fixed rate, given the source's level,
// summed and clipped to signed 16-bit stereo. Output frame k stands for
// emulated time k / mix_rate_hz s; each run of a source starts on the first output
// frame at or after its start. Output frames are mixed once emulated time is
// the resampler's look-ahead past them. The same blocks give the same
// output, sample for sample.
class AudioMixer {
public:
    static constexpr uint32_t rate_hz = mix_rate_hz;
    static constexpr int64_t latency_ps = Resampler::lookahead_ps;
    using Sink = std::function<void(std::span<const int16_t> stereo_frames)>;

    explicit AudioMixer(Sink sink) : sink_(std::move(sink)) {}

    // A source's silence before it first sounds is left out rather than
    // resampled: the same sound, up to where on the output's grid of frames
    // the source starts, for much less work where the output need not be
    // the same on every run (the window's).
    void skip_leading_silence() { skip_leading_silence_ = true; }

    // Output frames before `first` are neither mixed nor handed on: the sound of a run heard from a
    // moment on, mixed from there (a source's sound then settles within the resampler's reach). Before the first mix.
    void start_at_frame(uint64_t first) { next_frame_ = std::max(next_frame_, first); }

    void add(const pc::AudioBlock& block);
    // Mixes every output frame before until_ps - latency_ps and hands them to the sink.
    void play_until(int64_t until_ps);
    // The sources have ended: mixes the rest, up to the last until_ps.
    void finish();

    // The samples the sum took beyond 16 bits, clipped to full scale, since the first.
    uint64_t clipped_samples() const { return clipped_samples_; }

    // What each source is multiplied by in the mix, so that the intro sounds
    // as loud on every card.
    static float level_of(pc::AudioSource source);

private:
    // What one source played without a break, resampled as it comes.
    struct Run {
        Run(const pc::AudioFormat& format, int64_t start_ps, uint64_t first_frame);

        pc::AudioFormat format;
        int64_t start_ps = 0;
        uint64_t first_output = 0;  // the output frame its output frame 0 falls on
        uint64_t frames_in = 0;     // run frames handed to the resampler
        Resampler resampler;
        bool ended = false;      // another run followed: the resampler has given all
        uint64_t out_base = 0;   // the run's output frame that out[0..1] holds
        std::vector<float> out;  // stereo, in 16-bit steps
    };
    using Stream = std::deque<Run>;

    static uint64_t first_output_at(int64_t at_ps);
    static std::pair<uint64_t, uint64_t> on_the_grid(const pc::SampleRate& rate, uint64_t frame);
    void mix_to(uint64_t end);
    void mix_run(const Run& run, float level, uint64_t from, uint64_t to);
    void trim(Stream& stream);

    Sink sink_;
    bool skip_leading_silence_ = false;
    std::array<Stream, pc::audio_source_count> streams_;
    uint64_t next_frame_ = 0;
    uint64_t clipped_samples_ = 0;
    int64_t until_ps_ = 0;
    std::vector<float> input_;
    std::vector<float> mix_;
    std::vector<int16_t> out_;
};

}  // namespace host
