/*
 * Records stretches of the mixed stereo sound into WAV files, each stretch placed by frame numbers
 * on the mix's own timeline. A toggle opens a take or gives the running one its end and moves it
 * to a stopping list, where it keeps receiving sound until the mix reaches that end. Collecting
 * then closes and reports the takes that are complete, and finishing closes whatever is left. One
 * mutex guards the current take and the list between the mix and the callers that control
 * recording.
 */
#include "host/window/sound_recording.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "common/wave_writer.h"
#include "host/audio/audio_mixer.h"
#include "host/base/captures.h"
#include "host/video/video_pacer.h"

namespace host {

struct SoundRecording::Take {
    std::filesystem::path file;
    common::WaveWriter wav;
    uint64_t start_frame = 0;
    // The maximum stands for no end yet, so the smaller of it and a piece's end is the piece's
    // end.
    uint64_t end_frame = std::numeric_limits<uint64_t>::max();
    uint64_t next_frame = 0;  // the mix has been written up to here
};

SoundRecording::SoundRecording(std::filesystem::path captures, TitleSink title, std::FILE* err)
    : captures_(std::move(captures)), title_(std::move(title)), err_(err) {}

SoundRecording::~SoundRecording() { finish(); }

void SoundRecording::stop(int64_t at_ps) {
    bool recording = false;
    {
        // The lock is dropped before toggle, which takes it itself; toggling with nothing running
        // would start a recording.
        const std::lock_guard lock(mutex_);
        recording = current_ != nullptr;
    }
    if (recording) toggle(at_ps);
}

void SoundRecording::toggle(int64_t at_ps) {
    const uint64_t frame = samples_before(at_ps, AudioMixer::rate_hz);
    {
        const std::lock_guard lock(mutex_);
        if (current_) {
            // A stop time before the start gives an empty take, complete at once, not a negative
            // length.
            current_->end_frame = std::max(frame, current_->start_frame);
            stopping_.push_back(std::move(current_));
            title_({});
            return;
        }
    }
    // The file is made outside the lock, which the mix takes for every piece of its sound.
    std::string error;
    auto take = std::make_unique<Take>();
    take->file = new_capture_file(captures_, ".wav", error);
    if (take->file.empty() || !take->wav.open(take->file, AudioMixer::rate_hz)) {
        std::fprintf(err_, "korvax: cannot record the sound: %s\n",
                     take->file.empty() ? error.c_str() : take->wav.error().c_str());
        failed_ = true;
        return;
    }
    take->start_frame = take->next_frame = frame;
    std::fprintf(err_, "korvax: recording the sound into %s (Ctrl+F6 stops)\n", take->file.c_str());
    title_(take->file.filename().string());
    // Published only once open and positioned, so the mix never meets a half-made take; frames
    // mixed meanwhile become silence.
    const std::lock_guard lock(mutex_);
    current_ = std::move(take);
}

void SoundRecording::sound(uint64_t first_frame, std::span<const int16_t> stereo) {
    const std::lock_guard lock(mutex_);
    const uint64_t last = first_frame + stereo.size() / 2;
    const auto write = [&](Take& take) {
        // Frames count stereo pairs, samples are twice that: with next_frame 1000, a piece of 960
        // samples at 900 ends at 1380, so 760 samples are written from offset 200.
        const uint64_t from = std::max(first_frame, take.next_frame), to = std::min(last, take.end_frame);
        if (from >= to) return;
        // A stretch the mix never reached is silence, so that the sound keeps its time.
        if (from > take.next_frame) take.wav.write(std::vector<int16_t>(2 * (from - take.next_frame), 0));
        take.wav.write(stereo.subspan(2 * (from - first_frame), 2 * (to - from)));
        take.next_frame = to;
    };
    if (current_) write(*current_);
    for (const auto& take : stopping_) write(*take);
}

void SoundRecording::save(Take& take) {
    if (!take.wav.close()) {
        std::fprintf(err_, "korvax: cannot write %s: %s\n", take.file.c_str(), take.wav.error().c_str());
        failed_ = true;
        return;
    }
    const double seconds = static_cast<double>(take.next_frame - take.start_frame) / AudioMixer::rate_hz;
    std::fprintf(err_, "korvax: saved %s: %.2f s of sound\n", take.file.c_str(), seconds);
}

void SoundRecording::collect() {
    std::vector<std::unique_ptr<Take>> ended;
    {
        const std::lock_guard lock(mutex_);
        // Takes still waiting for sound stay in front, in order; those at or past their end move
        // out.
        const auto done = std::stable_partition(stopping_.begin(), stopping_.end(),
                                                [](const auto& take) { return take->next_frame < take->end_frame; });
        std::move(done, stopping_.end(), std::back_inserter(ended));
        stopping_.erase(done, stopping_.end());
    }
    // Saved outside the lock: a file's sync to the disk must not hold up the mix.
    for (const auto& take : ended) save(*take);
}

// Does not wait for the mix: a take short of its end is saved as it stands. A repeated call finds
// nothing to save and returns the same result, false after any earlier failure.
bool SoundRecording::finish() {
    const std::lock_guard lock(mutex_);
    if (current_) {
        stopping_.push_back(std::move(current_));
        title_({});
    }
    for (const auto& take : stopping_) save(*take);
    stopping_.clear();
    return !failed_;
}

}  // namespace host
