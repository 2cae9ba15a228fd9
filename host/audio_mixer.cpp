/*
 * Lines up the runs of several sources on one 48 kHz timeline and sums them. Blocks are appended
 * to their source's newest run, or start a new one when the format or start time changes or the
 * frame count begins again. Mixing to a time turns the runs into output, hands it to the sink and
 * drops the samples passed. next_frame_ ties the two sides together: it only grows, so sound added
 * for a time already mixed is not heard, and blocks have to be added before the mix reaches them.
 */
#include "host/audio_mixer.h"

#include <algorithm>

#include "pc/core/clock.h"

namespace host {

namespace {
// Output frame k lies at k x 10^12 / 48000 = k x 62500000 / 3 picoseconds.
constexpr int64_t output_step_thirds_ps = 62'500'000;

// Unsigned 8-bit samples have silence at 128 and are widened to 16-bit steps: 0 becomes -32768 and
// 255 becomes 32512.
int32_t decode(const uint8_t* p, pc::SampleEncoding encoding) {
    if (encoding == pc::SampleEncoding::unsigned8) return (static_cast<int32_t>(p[0]) - 128) * 256;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
}  // namespace

uint64_t AudioMixer::first_output_at(int64_t at_ps) {
    if (at_ps <= 0) return 0;
    const __int128 thirds = static_cast<__int128>(at_ps) * 3;
    // Rounds up, in thirds of a picosecond to stay exact: 20,833,333 ps gives frame 1, and
    // 20,833,334 ps, just past it, gives frame 2.
    return static_cast<uint64_t>((thirds + output_step_thirds_ps - 1) / output_step_thirds_ps);
}

// Silence on both sides of the samples held, so that the interpolation can reach before the first
// frame and past the last.
int32_t AudioMixer::Run::at(int64_t frame, int channel) const {
    if (frame < static_cast<int64_t>(base)) return 0;
    const uint64_t index = 2 * (static_cast<uint64_t>(frame) - base) + static_cast<uint64_t>(channel);
    return index < samples.size() ? samples[index] : 0;
}

void AudioMixer::add(const pc::AudioBlock& block) {
    if (block.format.rate.numerator == 0 || block.format.channels == 0) return;
    Stream& stream = streams_[static_cast<size_t>(block.source)];
    // A count back at 0 is a new run even when start and format are the same; appended to the old
    // run, its frames would be skipped as already held.
    const bool restarted = !stream.empty() && block.first_frame == 0 && !stream.back().samples.empty();
    if (stream.empty() || restarted || stream.back().start_ps != block.run_start_ps ||
        !(stream.back().format == block.format)) {
        Run run;
        run.format = block.format;
        run.start_ps = block.run_start_ps;
        run.first_output = first_output_at(block.run_start_ps);
        run.base = block.first_frame;
        stream.push_back(std::move(run));
    }
    Run& run = stream.back();
    // A block that does not follow on leaves silence in between.
    const uint64_t end = run.base + run.samples.size() / 2;
    if (block.first_frame > end) run.samples.resize(run.samples.size() + 2 * (block.first_frame - end), 0);
    const uint32_t frame_bytes = block.format.bytes_per_frame();
    const uint32_t sample_bytes = frame_bytes / block.format.channels;
    const uint64_t frames = block.frames();
    // Frames the run already holds are not taken twice: with 100 held, a block of 30 from frame 90
    // skips 10 and adds 20.
    const uint64_t skip = block.first_frame < end ? end - block.first_frame : 0;
    for (uint64_t f = skip; f < frames; ++f) {
        const uint8_t* p = block.bytes.data() + f * frame_bytes;
        const int32_t left = decode(p, block.format.encoding);
        const int32_t right = block.format.channels > 1 ? decode(p + sample_bytes, block.format.encoding) : left;
        run.samples.push_back(left);
        run.samples.push_back(right);
    }
}

// Output frames [from, to) of one run, added into mix (stereo, from `from` on).
void AudioMixer::mix_run(Run& run, uint64_t from, uint64_t to, std::vector<int32_t>& mix) {
    const pc::SampleRate rate = run.format.rate;
    // Position in run frames: (k x 62500000 - 3 x start) x num / (3 x den x 10^12), as q + r / divisor.
    const int64_t divisor = static_cast<int64_t>(3 * rate.denominator) * pc::ps_per_second;
    const __int128 numerator =
        (static_cast<__int128>(from) * output_step_thirds_ps - static_cast<__int128>(run.start_ps) * 3) *
        rate.numerator;
    // `from` is never before the run's first output, so the numerator is not negative and the
    // division rounds down.
    int64_t q = static_cast<int64_t>(numerator / divisor);
    int64_t r = static_cast<int64_t>(numerator % divisor);
    // The position advances by whole steps and a remainder, so no rounding error builds up. At
    // 24000 Hz the step is half the divisor: q grows by one every second output frame.
    const int64_t step = output_step_thirds_ps * static_cast<int64_t>(rate.numerator);
    const int64_t step_q = step / divisor;
    const int64_t step_r = step % divisor;
    for (uint64_t k = from; k < to; ++k) {
        // How far the position lies between two frames, in 65536ths. The shift is done in 128 bits
        // because a large rate denominator would take r past 64.
        const int64_t fraction = static_cast<int64_t>((static_cast<unsigned __int128>(r) << 16) / divisor);
        // One frame late: frames q - 1 and q have always been played by output frame k.
        int32_t* out = mix.data() + 2 * (k - next_frame_);
        for (int c = 0; c < 2; ++c) {
            const int64_t a = run.at(q - 1, c);
            const int64_t b = run.at(q, c);
            out[c] += static_cast<int32_t>(a + (((b - a) * fraction) >> 16));
        }
        q += step_q;
        r += step_r;
        if (r >= divisor) {
            r -= divisor;
            ++q;
        }
    }
}

// Drops what no later output frame reaches: runs another has followed, and frames passed.
void AudioMixer::trim(Stream& stream) {
    while (stream.size() > 1 && stream[1].first_output <= next_frame_) stream.pop_front();
    if (stream.empty()) return;
    Run& run = stream.front();
    if (next_frame_ <= run.first_output) return;
    const pc::SampleRate rate = run.format.rate;
    const __int128 numerator =
        (static_cast<__int128>(next_frame_) * output_step_thirds_ps - static_cast<__int128>(run.start_ps) * 3) *
        rate.numerator;
    const int64_t position =
        static_cast<int64_t>(numerator / (static_cast<__int128>(3 * rate.denominator) * pc::ps_per_second));
    // The next mix begins by reading frame position - 1, so this keeps one more than it needs: at
    // position 100, frames from 98 on stay.
    const int64_t keep_from = position - 2;
    if (keep_from <= static_cast<int64_t>(run.base)) return;
    const uint64_t drop = std::min<uint64_t>(static_cast<uint64_t>(keep_from) - run.base, run.samples.size() / 2);
    run.samples.erase(run.samples.begin(), run.samples.begin() + static_cast<std::ptrdiff_t>(2 * drop));
    // The base moves by just the frames erased, so the run's end, which add measures new blocks
    // against, stays where it was.
    run.base += drop;
}

void AudioMixer::mix_until(int64_t until_ps) {
    const uint64_t end = first_output_at(until_ps);
    if (end <= next_frame_) return;
    mix_.assign(2 * (end - next_frame_), 0);
    for (Stream& stream : streams_) {
        for (size_t i = 0; i < stream.size(); ++i) {
            const uint64_t from = std::max(stream[i].first_output, next_frame_);
            // A run is heard until the next one's first output: with runs from 0 and 300 and an
            // end of 512, they fill 0 to 300 and 300 to 512.
            const uint64_t to = i + 1 < stream.size() ? std::min(stream[i + 1].first_output, end) : end;
            if (from < to) mix_run(stream[i], from, to, mix_);
        }
    }
    out_.resize(mix_.size());
    // Clipped only after all sources are summed: 30000 + 10000 gives 32767.
    for (size_t i = 0; i < mix_.size(); ++i) out_[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
    // Moved on only now, since mix_run counts its place in the buffer from the old value, and
    // before trim, which drops by the new one.
    next_frame_ = end;
    for (Stream& stream : streams_) trim(stream);
    if (sink_) sink_(out_);
}

}  // namespace host
