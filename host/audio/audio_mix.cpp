/*
 * Cuts, scales and hands out the mixed sound. The mixer's sink calls take(), which drops frames
 * before the kept start, passes the rest through at_volume(), and feeds the same scaled block to
 * the WAVE file, player, meter and listener. A file that fails only marks the mix incomplete; the
 * other outputs go on.
 */
#include "host/audio/audio_mix.h"

#include <cmath>

namespace host {

AudioMix::AudioMix(const std::filesystem::path& wav_file, std::FILE* err) : wav_file_(wav_file), err_(err) {
    if (!wav_file.empty() && !wav_.open(wav_file, AudioMixer::rate_hz)) {
        std::fprintf(err_, "korvax: cannot write %s (%s); the run goes on without it.\n", wav_file.c_str(),
                     wav_.error().c_str());
        failed_ = true;
    }
}

AudioMix::~AudioMix() { finish(); }

// At full level the frames pass as they are, sample for sample.
std::span<const int16_t> AudioMix::at_volume(std::span<const int16_t> frames) {
    // Both gains are tested: a ramp still on its way to full level has to run to its end.
    if (gain_ == 1 && target_gain_ == 1) return frames;
    constexpr float step = 1.0f / (AudioMixer::rate_hz * 5 / 1000);  // the whole range in 5 ms
    scaled_.resize(frames.size());
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        // A change from 100 to 50 percent takes half the range, so 2.5 ms; min and max stop it
        // exactly on the target.
        if (gain_ < target_gain_) gain_ = std::min(target_gain_, gain_ + step);
        if (gain_ > target_gain_) gain_ = std::max(target_gain_, gain_ - step);
        for (size_t c = 0; c < 2; ++c) scaled_[i + c] = static_cast<int16_t>(std::lround(frames[i + c] * gain_));
    }
    return scaled_;
}

void AudioMix::take(std::span<const int16_t> stereo_frames) {
    if (frames_mixed_ < first_kept_) {
        // With 900 frames mixed, 1000 the first kept and 256 arriving, 100 are dropped and the
        // listener gets 156 numbered from 1000.
        const size_t dropped = static_cast<size_t>(std::min<uint64_t>(first_kept_ - frames_mixed_, stereo_frames.size() / 2));
        frames_mixed_ += dropped;
        stereo_frames = stereo_frames.subspan(2 * dropped);
        if (stereo_frames.empty()) return;
    }
    sounded_ = sounded_ || !stereo_frames.empty();
    const std::span<const int16_t> heard = at_volume(stereo_frames);
    wav_.write(heard);
    if (player_) player_(heard);
    if (meter_ != nullptr) meter_->take(heard);
    if (listener_) listener_(frames_mixed_, heard);
    frames_mixed_ += heard.size() / 2;
}

void AudioMix::finish() {
    // The mixer's last frames come back through take(), so this runs before the outputs are let go
    // and the file closed.
    if (!finished_) mixer_.finish();
    finished_ = true;
    player_ = nullptr;
    meter_ = nullptr;
    listener_ = nullptr;
    if (wav_.is_open() && !wav_.close()) {
        std::fprintf(err_, "korvax: could not finish writing %s: %s.\n", wav_file_.c_str(), wav_.error().c_str());
        failed_ = true;
    }
}

}  // namespace host
