#include "host/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "pc/core/clock.h"
#include "pc/core/sample_clock.h"

namespace host {

namespace {
float decode(const uint8_t* p, pc::SampleEncoding encoding) {
    if (encoding == pc::SampleEncoding::unsigned8) return static_cast<float>((static_cast<int32_t>(p[0]) - 128) * 256);
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)));
}
bool silent(const pc::AudioBlock& block) {
    const uint8_t quiet = block.format.encoding == pc::SampleEncoding::unsigned8 ? 0x80 : 0;
    return std::all_of(block.bytes.begin(), block.bytes.end(), [quiet](uint8_t b) { return b == quiet; });
}
}  // namespace

// The Ultrasound's voices at the kit's volumes come out 3.8 LU quieter over
// the intro than the Sound Blasters' software mix (-20.8 against -17.1 LUFS):
// it is brought up to them, its loudest still 3.8 dB under full scale.
float AudioMixer::level_of(pc::AudioSource source) {
    constexpr float ultrasound_level = 1.545f;  // +3.78 dB
    return source == pc::AudioSource::ultrasound ? ultrasound_level : 1.0f;
}

// The first frame, from `frame` on, that a run heard from its start resamples onto an output frame of its own
// (to within a ten-thousandth of one), and that output frame, counted from the run's first: a run first heard
// from there is resampled on the same grid, so that once settled it is the same sound, sample for sample.
std::pair<uint64_t, uint64_t> AudioMixer::on_the_grid(const pc::SampleRate& rate, uint64_t frame) {
    // Run frame f falls on output frame f x per / every of the run's own: per = denominator x 48000, every = numerator.
    const auto per = static_cast<unsigned __int128>(rate.denominator) * rate_hz;
    const auto every = static_cast<unsigned __int128>(rate.numerator);
    const auto off_by = [&](uint64_t f) {
        const auto left = static_cast<uint64_t>((f * per) % every);
        return std::min<uint64_t>(left, static_cast<uint64_t>(every) - left);
    };
    // Searched within 50 ms of the run, well inside the settling that a run heard from the middle needs anyway.
    const uint64_t span = std::max<uint64_t>(1, static_cast<uint64_t>(rate.hz() / 20));
    uint64_t best = frame;
    for (uint64_t f = frame; f < frame + span && off_by(best) * 10000 > every; ++f) {
        if (off_by(f) < off_by(best)) best = f;
    }
    const auto scaled = best * per;
    return {best, static_cast<uint64_t>((scaled + every / 2) / every)};
}

// A run heard from its start begins on the first output frame at or after it; one first heard from
// `first_frame` on (a run shown from a moment on), from a frame there on the grid of the same run heard whole.
AudioMixer::Run::Run(const pc::AudioFormat& run_format, int64_t run_start_ps, uint64_t first_frame)
    : format(run_format),
      start_ps(run_start_ps),
      first_output(first_output_at(run_start_ps)),
      frames_in(first_frame),
      resampler(run_format.rate.hz(), rate_hz) {
    if (first_frame == 0) return;
    const auto [from_frame, from_output] = on_the_grid(run_format.rate, first_frame);
    frames_in = from_frame;
    first_output += from_output;
}

uint64_t AudioMixer::first_output_at(int64_t at_ps) {
    if (at_ps <= 0) return 0;
    // Output frame k lies at k x 10^12 / rate_hz picoseconds.
    const __int128 scaled = static_cast<__int128>(at_ps) * rate_hz;
    return static_cast<uint64_t>((scaled + pc::ps_per_second - 1) / pc::ps_per_second);
}

void AudioMixer::add(const pc::AudioBlock& block) {
    if (block.format.rate.numerator == 0 || block.format.channels == 0) return;
    Stream& stream = streams_[static_cast<size_t>(block.source)];
    if (skip_leading_silence_ && stream.empty() && silent(block)) return;
    const bool restarted = !stream.empty() && block.first_frame == 0 && stream.back().frames_in != 0;
    if (stream.empty() || restarted || stream.back().start_ps != block.run_start_ps ||
        !(stream.back().format == block.format)) {
        if (!stream.empty()) {
            Run& last = stream.back();
            last.resampler.finish(last.out);
            last.ended = true;
        }
        stream.emplace_back(block.format, block.run_start_ps, block.first_frame);
    }
    Run& run = stream.back();
    // A block that does not follow on leaves silence in between; frames already given are not given again.
    input_.clear();
    if (block.first_frame > run.frames_in) input_.resize(2 * (block.first_frame - run.frames_in), 0.0f);
    const uint32_t frame_bytes = block.format.bytes_per_frame();
    const uint32_t sample_bytes = frame_bytes / block.format.channels;
    const uint64_t frames = block.frames();
    const uint64_t skip = block.first_frame < run.frames_in ? run.frames_in - block.first_frame : 0;
    for (uint64_t f = skip; f < frames; ++f) {
        const uint8_t* p = block.bytes.data() + f * frame_bytes;
        const float left = decode(p, block.format.encoding);
        input_.push_back(left);
        input_.push_back(block.format.channels > 1 ? decode(p + sample_bytes, block.format.encoding) : left);
    }
    run.frames_in += input_.size() / 2;
    run.resampler.push(input_, run.out);
}

// Output frames [from, to) of one run, added into mix_ (stereo, from next_frame_ on).
void AudioMixer::mix_run(const Run& run, float level, uint64_t from, uint64_t to) {
    const uint64_t available_end = run.first_output + run.out_base + run.out.size() / 2;
    to = std::min(to, available_end);
    for (uint64_t k = std::max(from, run.first_output + run.out_base); k < to; ++k) {
        const size_t at = 2 * static_cast<size_t>(k - run.first_output - run.out_base);
        float* out = mix_.data() + 2 * (k - next_frame_);
        out[0] += run.out[at] * level;
        out[1] += run.out[at + 1] * level;
    }
}

// Drops what no later output frame reaches: runs that have ended and been heard out, and frames passed.
void AudioMixer::trim(Stream& stream) {
    while (!stream.empty()) {
        const Run& run = stream.front();
        const bool heard_out = run.first_output + run.out_base + run.out.size() / 2 <= next_frame_;
        if (!run.ended || !heard_out) break;
        stream.pop_front();
    }
    for (Run& run : stream) {
        if (next_frame_ <= run.first_output + run.out_base) continue;
        const uint64_t passed = std::min<uint64_t>(next_frame_ - run.first_output - run.out_base, run.out.size() / 2);
        run.out.erase(run.out.begin(), run.out.begin() + static_cast<std::ptrdiff_t>(2 * passed));
        run.out_base += passed;
    }
}

void AudioMixer::mix_to(uint64_t end) {
    if (end <= next_frame_) return;
    mix_.assign(2 * (end - next_frame_), 0.0f);
    for (size_t s = 0; s < streams_.size(); ++s) {
        const float level = level_of(static_cast<pc::AudioSource>(s));
        for (const Run& run : streams_[s]) mix_run(run, level, next_frame_, end);
    }
    out_.resize(mix_.size());
    for (size_t i = 0; i < mix_.size(); ++i) {
        const long sample = std::lrint(mix_[i]);
        const long clamped = std::clamp(sample, -32768L, 32767L);
        clipped_samples_ += sample != clamped;
        out_[i] = static_cast<int16_t>(clamped);
    }
    next_frame_ = end;
    for (Stream& stream : streams_) trim(stream);
    if (sink_) sink_(out_);
}

void AudioMixer::play_until(int64_t until_ps) {
    until_ps_ = std::max(until_ps_, until_ps);
    mix_to(first_output_at(until_ps - latency_ps));
}

void AudioMixer::finish() {
    for (Stream& stream : streams_) {
        if (stream.empty() || stream.back().ended) continue;
        Run& run = stream.back();
        run.resampler.finish(run.out);
        run.ended = true;
    }
    mix_to(first_output_at(until_ps_));
}

}  // namespace host
