/*
 * Adds up to `voice_limit_` resampled voices into a stereo accumulator of 32-bit sums. The setters
 * only change a voice's state and gain targets; sound comes out when `mix` runs each voice and its
 * tail through `mix_voice`. There a voice plays its first pass, then its loop over and over, or
 * fades out when it has none. Positions and steps are 32.32 fixed point in samples, and the data
 * is read through plain pointers, so `forget` must be called before a record's data goes away.
 * Gain changes on an active voice are ramped over `ramp_frames_` frames.
 */
#include "soundkit/mixer.h"

#include <algorithm>

#include "soundkit/mixer_simd.h"
#include "soundkit/records.h"

namespace soundkit {

namespace {
constexpr int max_volume = 64;
constexpr uint32_t ramp_per_second = 690;  // about 1.5 ms: long enough not to click, short enough to keep attacks
constexpr int gain_fraction_bits = 8;      // ramping gains carry 8 more bits than the gain
constexpr int contribution_shift = 5;      // (Q8 sample x gain) >> 5 is in 1/256 output steps
}  // namespace

// A rate of 0 becomes 1 because `set_step` divides by it. The ramp length uses `rate_hz_`, so that
// member must be declared before `ramp_frames_`. At 44100 Hz a ramp is 44100 / 690 = 63 frames;
// low rates still get 8.
Mixer::Mixer(SampleSource& samples, uint32_t rate_hz)
    : samples_(samples),
      rate_hz_(rate_hz == 0 ? 1 : rate_hz),
      ramp_frames_(static_cast<int32_t>(std::max<uint32_t>(8, rate_hz_ / ramp_per_second))),
      simd_(simd::available()) {}

Mixer::Region Mixer::resolve(const SampleSpan& span) {
    Region region;
    if (span.empty()) return region;
    const std::span<const int8_t> data = samples_.samples(span.record);
    const uint32_t size = static_cast<uint32_t>(data.size());
    region.record = span.record;
    region.data = data.data();
    // Both ends are clamped to the data there is, so a span lying wholly beyond it comes out empty
    // and is never read.
    region.end = std::min(span.end, size);
    region.begin = std::min(span.begin, region.end);
    return region;
}

void Mixer::start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    // The old sound moves to the voice's tail with its present gains and fades there while the new
    // one begins. There is one tail per voice, so a tail still fading is replaced.
    if (v.active && (v.gain_left != 0 || v.gain_right != 0)) {
        Voice& tail = tails_[static_cast<size_t>(voice)];
        tail = v;
        tail.stopping = true;
        ramp_to(tail, 0, 0);
    }
    v.group = group;
    v.pass = resolve(first);
    v.loop = resolve(loop);
    // With no first pass the voice begins in its loop; with neither it stays inactive.
    if (v.pass.empty()) v.pass = v.loop;
    v.active = !v.pass.empty();
    v.stopping = false;
    v.ran_out = false;
    v.position = static_cast<uint64_t>(v.pass.begin) << 32;
    // The new sound ramps up from silence. `active` and `stopping` have to be set by now:
    // `update_gain` ignores a stopping voice, and `ramp_to` jumps straight to the target on an
    // inactive one.
    v.gain_left = v.gain_right = 0;
    v.ramp_frames = 0;
    update_gain(v);
}

void Mixer::set_loop(int voice, const SampleSpan& loop) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    // The pass being played is left alone; the new loop is taken up when that pass ends.
    v.loop = resolve(loop);
    // A voice that ran out by itself starts again in the new loop. One cut by `stop` has `ran_out`
    // cleared and stays silent.
    if (v.ran_out && !v.loop.empty()) start(voice, v.group, loop, loop);
}

void Mixer::set_period(int voice, int32_t period, uint32_t clock_hz) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.period = period;
    v.clock_hz = clock_hz;
    set_step(v);
}

void Mixer::set_step(Voice& v) {
    if (v.period <= 0) {
        v.step = 0;
        return;
    }
    // Samples per output frame in 32.32: a clock of 3528000 Hz at period 40 and 44100 Hz output
    // gives 3528000 / (40 x 44100) = 2 samples, stored as 2 << 32.
    v.step = (static_cast<uint64_t>(v.clock_hz) << 32) / (static_cast<uint64_t>(v.period) * rate_hz_);
}

void Mixer::set_volume(int voice, int volume) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.volume = std::clamp(volume, 0, max_volume);
    update_gain(v);
}

void Mixer::set_balance(int voice, uint8_t balance) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.balance = balance;
    update_gain(v);
}

void Mixer::stop(int voice) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.ran_out = false;
    if (!v.active) return;
    // The voice stays active until its fade has been mixed; `mix_voice` or `mix_constant` then
    // turns it off.
    v.stopping = true;
    ramp_to(v, 0, 0);
}

void Mixer::set_voice_limit(int count) { voice_limit_ = std::clamp(count, 0, voice_count); }

void Mixer::set_amplification(int amplification) {
    amplification_ = std::clamp(amplification, min_amplification, 255);
    for (Voice& v : voices_) update_gain(v);
}

void Mixer::set_master_volume(VoiceGroup group, int volume) {
    master_[static_cast<size_t>(group)] = std::clamp(volume, 0, max_master_volume);
    for (Voice& v : voices_) update_gain(v);
}

// Cuts without a fade, since even a fading voice or tail would go on reading the data. A voice
// that uses the record only for its loop is dropped too.
void Mixer::forget(pc::FarPtr record) {
    auto uses = [record](const Voice& v) { return v.pass.record == record || v.loop.record == record; };
    for (std::array<Voice, voice_count>* bank : {&voices_, &tails_}) {
        for (Voice& v : *bank) {
            if (!uses(v)) continue;
            v.active = false;
            v.ran_out = false;
            v.pass = v.loop = Region{};
        }
    }
}

bool Mixer::voice_sounding(int voice) const {
    if (!valid(voice) || voice >= voice_limit_) return false;
    const Voice& v = voices_[static_cast<size_t>(voice)];
    // A voice just started has gain 0 but a ramp pending, so the ramp counts as sounding.
    return v.active && v.step != 0 && (v.gain_left != 0 || v.gain_right != 0 || v.ramp_frames != 0);
}

void Mixer::update_gain(Voice& v) {
    // A later volume or balance change must not bring a voice back up while it fades out.
    if (v.stopping) return;
    // 255 is widened to 256 so that full right leaves the left side exactly 0. With a scale of
    // 262144 and balance 128, each side gets 262144 x 128 >> 16 = 512, kept as 131072 with its
    // fraction bits.
    const int32_t right_share = v.balance == 255 ? 256 : v.balance;
    const int64_t scale = static_cast<int64_t>(v.volume) * master_[static_cast<size_t>(v.group)] * amplification_;
    const auto side = [&](int32_t share) { return static_cast<int32_t>((scale * share) >> 16) << gain_fraction_bits; };
    ramp_to(v, side(256 - right_share), side(right_share));
}

void Mixer::ramp_to(Voice& v, int32_t left, int32_t right) {
    v.target_left = left;
    v.target_right = right;
    if (!v.active) {
        v.gain_left = left;
        v.gain_right = right;
        v.ramp_frames = 0;
        return;
    }
    if (left == v.gain_left && right == v.gain_right) {
        v.ramp_frames = 0;
        return;
    }
    v.ramp_frames = ramp_frames_;
    // The division drops a remainder: 131072 over 63 frames is 2080 a frame, which reaches 131040.
    // The mixing routines therefore set the exact target on the ramp's last frame.
    v.ramp_left = (left - v.gain_left) / ramp_frames_;
    v.ramp_right = (right - v.gain_right) / ramp_frames_;
}

// Adds to what the accumulator already holds. Voices at or above the limit are not advanced; they
// keep their place.
void Mixer::mix(std::span<int32_t> accumulator) {
    const uint32_t frames = static_cast<uint32_t>(accumulator.size() / 2);
    for (int i = 0; i < voice_limit_; ++i) {
        mix_voice(tails_[static_cast<size_t>(i)], accumulator.data(), frames);
        mix_voice(voices_[static_cast<size_t>(i)], accumulator.data(), frames);
    }
}

void Mixer::mix_voice(Voice& v, int32_t* out, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames && v.active) {
        // An active voice with an empty pass has run out and is fading from its held value.
        if (v.pass.empty()) {
            mix_constant(v, out + 2 * done, frames - done, v.held);
            return;
        }
        // Switching passes uses up no output frame. It comes before the cases below because they
        // read the sample at the position, which must lie inside the pass.
        if ((v.position >> 32) >= v.pass.end) {
            next_pass(v);
            continue;
        }
        if (v.step == 0) {
            // A voice at period 0 stands still and holds the value it stopped at, as the Amiga's voices do.
            mix_constant(v, out + 2 * done, frames - done, value_at(v));
            return;
        }
        uint32_t count = frames - done;
        // A run stops where the ramp does, so `mix_run` is either ramping throughout or at
        // constant gain.
        if (v.ramp_frames > 0) count = std::min<uint32_t>(count, static_cast<uint32_t>(v.ramp_frames));
        const uint64_t last_inner = static_cast<uint64_t>(v.pass.end - 1) << 32;
        if (v.position < last_inner) {
            // The number of steps, rounded up, until the position reaches the last sample. With
            // the end at 10, position 7.5 and step 1, that is 2 frames (7.5 and 8.5); 9.5 is left
            // to the boundary case.
            const uint64_t room = (last_inner - v.position + v.step - 1) / v.step;
            count = static_cast<uint32_t>(std::min<uint64_t>(count, room));
            if (v.ramp_frames > 0) {
                mix_run<true>(v, out + 2 * done, count);
            } else {
                mix_run<false>(v, out + 2 * done, count);
            }
        } else {
            // Frames between the last sample and the end are mixed one by one; at a step of 0.25
            // there can be four of them.
            count = 1;
            mix_boundary_frame(v, out + 2 * done);
        }
        done += count;
        if (v.ramp_frames == 0 && v.stopping) v.active = false;
    }
}

// Frames whose both interpolation points lie inside the pass.
template <bool Ramping>
void Mixer::mix_run(Voice& v, int32_t* out, uint32_t frames) {
    const int8_t* data = v.pass.data;
    uint64_t position = v.position;
    const uint64_t step = v.step;
    // A silent voice still moves on, so it is in the right place when its volume comes up.
    if (!Ramping && v.gain_left == 0 && v.gain_right == 0) {
        v.position = position + step * frames;
        return;
    }
    int32_t gain_left = v.gain_left;
    int32_t gain_right = v.gain_right;
    const int32_t left = gain_left >> gain_fraction_bits;
    const int32_t right = gain_right >> gain_fraction_bits;
    if constexpr (!Ramping) {
        if (simd_) {
            const uint32_t done = simd::mix_stereo(data, v.pass.end, position, step, out, frames, left, right);
            out += 2 * static_cast<size_t>(done);
            // The scalar loop below mixes whatever frames the call did not do.
            frames -= done;
        }
    }
    int32_t* const end = out + 2 * static_cast<size_t>(frames);
    for (int32_t* o = out; o != end; o += 2) {
        const size_t index = static_cast<size_t>(position >> 32);
        const int32_t fraction = static_cast<int32_t>(position >> 24) & 0xFF;
        const int32_t a = data[index];
        const int32_t b = data[index + 1];
        // Linear interpolation in 1/256 sample steps: between 10 and 20 at fraction 128 it gives
        // 2560 + 1280 = 3840, which is 15 x 256.
        const int32_t sample = a * 256 + (b - a) * fraction;
        if constexpr (Ramping) {
            gain_left += v.ramp_left;
            gain_right += v.ramp_right;
            o[0] += (sample * (gain_left >> gain_fraction_bits)) >> contribution_shift;
            o[1] += (sample * (gain_right >> gain_fraction_bits)) >> contribution_shift;
        } else {
            o[0] += (sample * left) >> contribution_shift;
            o[1] += (sample * right) >> contribution_shift;
        }
        position += step;
    }
    v.position = position;
    if constexpr (Ramping) {
        v.ramp_frames -= static_cast<int32_t>(frames);
        if (v.ramp_frames <= 0) {
            v.ramp_frames = 0;
            gain_left = v.target_left;
            gain_right = v.target_right;
        }
        v.gain_left = gain_left;
        v.gain_right = gain_right;
    }
}

// The sample where the voice stands inside its pass, between its two points; after the pass's last
// sample the second comes from the loop, or is the last again.
int32_t Mixer::value_at(const Voice& v) {
    const uint32_t index = static_cast<uint32_t>(v.position >> 32);
    const int32_t fraction = static_cast<int32_t>(v.position >> 24) & 0xFF;
    const int32_t a = v.pass.data[index];
    const int32_t b = index + 1 < v.pass.end ? v.pass.data[index + 1] : v.loop.empty() ? a : v.loop.data[v.loop.begin];
    return a * 256 + (b - a) * fraction;
}

// The last frame of a pass: its second point comes from the loop, or holds the last value.
void Mixer::mix_boundary_frame(Voice& v, int32_t* out) {
    const int32_t sample = value_at(v);
    if (v.ramp_frames > 0) {
        v.gain_left += v.ramp_left;
        v.gain_right += v.ramp_right;
        if (--v.ramp_frames == 0) {
            v.gain_left = v.target_left;
            v.gain_right = v.target_right;
        }
    }
    out[0] += (sample * (v.gain_left >> gain_fraction_bits)) >> contribution_shift;
    out[1] += (sample * (v.gain_right >> gain_fraction_bits)) >> contribution_shift;
    v.position += v.step;
}

// One value held, through the voice's ramps: a sample that ran out fades
// from its last value as a cut fades; a voice standing still goes on with it.
void Mixer::mix_constant(Voice& v, int32_t* out, uint32_t frames, int32_t sample) {
    uint32_t f = 0;
    for (; f < frames && v.ramp_frames > 0; ++f, out += 2) {
        v.gain_left += v.ramp_left;
        v.gain_right += v.ramp_right;
        if (--v.ramp_frames == 0) {
            v.gain_left = v.target_left;
            v.gain_right = v.target_right;
        }
        out[0] += (sample * (v.gain_left >> gain_fraction_bits)) >> contribution_shift;
        out[1] += (sample * (v.gain_right >> gain_fraction_bits)) >> contribution_shift;
    }
    // Once the fade is over the voice ends here, and the rest of the block gets nothing from it.
    if (v.stopping) {
        if (v.ramp_frames == 0) v.active = false;
        return;
    }
    const int32_t left = (sample * (v.gain_left >> gain_fraction_bits)) >> contribution_shift;
    const int32_t right = (sample * (v.gain_right >> gain_fraction_bits)) >> contribution_shift;
    if (left == 0 && right == 0) return;
    for (; f < frames; ++f, out += 2) {
        out[0] += left;
        out[1] += right;
    }
}

void Mixer::next_pass(Voice& v) {
    if (v.loop.empty()) {
        // The last sample is kept in the same 1/256 scale as interpolated ones, so the fade needs
        // no more sample data.
        v.held = v.pass.data[v.pass.end - 1] * 256;
        v.pass = Region{};
        // Has to be read before `stopping` is set on the next line. It is what lets `set_loop`
        // restart the voice later.
        v.ran_out = !v.stopping;  // a voice already cut stays cut
        v.stopping = true;
        ramp_to(v, 0, 0);
        if (v.ramp_frames == 0) v.active = false;
        return;
    }
    uint64_t over = v.position - (static_cast<uint64_t>(v.pass.end) << 32);
    const uint64_t length = static_cast<uint64_t>(v.loop.end - v.loop.begin) << 32;
    // A large step can overshoot a short loop more than once. Ending at 100 with position 103.5
    // and a loop of 20 to 22, the excess 3.5 becomes 1.5 and play goes on at 21.5, keeping the
    // pitch exact.
    if (over >= length) over %= length;
    v.pass = v.loop;
    v.position = (static_cast<uint64_t>(v.pass.begin) << 32) + over;
}

}  // namespace soundkit
