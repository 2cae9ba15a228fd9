#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "common/wave_writer.h"
#include "host/audio/audio_mixer.h"
#include "host/audio/level_meter.h"

namespace host {

// The machine's sound on a host: every block its devices play, mixed at the
// host's rate (the mixer is this mix's own), at the run's volume, into a WAVE
// file when asked for, and to a player (the audio device), a meter and a
// listener when there are any.
class AudioMix {
public:
    using Player = std::function<void(std::span<const int16_t> stereo_frames)>;
    // Handed every mixed frame with the number of the first since power-on (a recording's sound).
    using Listener = std::function<void(uint64_t first_frame, std::span<const int16_t> stereo_frames)>;

    // A file that cannot be written is said once on `err`; the run goes on,
    // and complete() tells the host that the file is missing or cut short.
    AudioMix(const std::filesystem::path& wav_file, std::FILE* err);
    ~AudioMix();
    AudioMix(const AudioMix&) = delete;
    AudioMix& operator=(const AudioMix&) = delete;

    void set_player(Player player) { player_ = std::move(player); }
    // For a run whose sound need not be the same on every run (AudioMixer::skip_leading_silence).
    void skip_leading_silence() { mixer_.skip_leading_silence(); }
    // The level of everything mixed from now on, 0 to 100 percent; a change
    // once the sound has begun is ramped over a few milliseconds.
    void set_volume(uint32_t percent) {
        target_gain_ = static_cast<float>(std::min<uint32_t>(percent, 100)) / 100;
        if (!sounded_) gain_ = target_gain_;
    }
    // What is mixed is measured too while there is a meter; null for none.
    void set_meter(LevelMeter* meter) { meter_ = meter; }
    void set_listener(Listener listener) { listener_ = std::move(listener); }
    // Nothing mixed before this mix frame (counted from power-on) is heard or written: a run shown from a moment on.
    void start_at_frame(uint64_t first_frame) { first_kept_ = first_frame; }
    // Nothing before this mix frame is mixed at all: a run heard from a moment on whose sound need not be the
    // whole run's there (a seek's in the page); the frames are still numbered from power-on.
    void mix_from_frame(uint64_t first_frame) {
        mixer_.start_at_frame(first_frame);
        frames_mixed_ = first_kept_ = first_frame;
    }
    bool wanted() const { return wav_.is_open() || player_ != nullptr || meter_ != nullptr || listener_ != nullptr; }

    void add(const pc::AudioBlock& block) { mixer_.add(block); }
    void play_until(int64_t until_ps) { mixer_.play_until(until_ps); }
    // Mixes what is left, closes the file; the player and the listener are not fed any longer.
    void finish();
    // Mixes all that was handed over, to its end, and goes on: a run that ended before more comes (a seek's).
    void drain() { mixer_.finish(); }
    bool complete() const { return !failed_; }
    // The mix's own saturation: samples clipped to full scale before the volume.
    uint64_t clipped_samples() const { return mixer_.clipped_samples(); }

private:
    void take(std::span<const int16_t> stereo_frames);
    std::span<const int16_t> at_volume(std::span<const int16_t> stereo_frames);

    std::filesystem::path wav_file_;
    std::FILE* err_;
    common::WaveWriter wav_;
    Player player_;
    LevelMeter* meter_ = nullptr;
    Listener listener_;
    uint64_t frames_mixed_ = 0;
    uint64_t first_kept_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    bool sounded_ = false;  // frames have been taken
    float gain_ = 1;
    float target_gain_ = 1;
    std::vector<int16_t> scaled_;
    AudioMixer mixer_{[this](std::span<const int16_t> frames) { take(frames); }};
};

}  // namespace host
