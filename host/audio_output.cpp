/*
 * Passes each mixed piece to the WAVE file, the player, the meter and the listener in turn. A file
 * that cannot be opened or finished is reported and sets failed_.
 */
#include "host/audio_output.h"

namespace host {

AudioOutput::AudioOutput(const std::filesystem::path& wav_file, std::FILE* err) : wav_file_(wav_file), err_(err) {
    if (!wav_file.empty() && !wav_.open(wav_file, AudioMixer::rate_hz)) {
        std::fprintf(err_, "korvax: cannot write %s (%s); the run goes on without it.\n", wav_file.c_str(),
                     wav_.error().c_str());
        failed_ = true;
    }
}

AudioOutput::~AudioOutput() { finish(); }

void AudioOutput::take(std::span<const int16_t> stereo_frames) {
    wav_.write(stereo_frames);
    if (player_) player_(stereo_frames);
    if (meter_ != nullptr) meter_->take(stereo_frames);
    if (listener_) listener_(frames_mixed_, stereo_frames);
    // Counted last, because the listener is given the number of the piece's first frame.
    frames_mixed_ += stereo_frames.size() / 2;
}

void AudioOutput::finish() {
    // Finished while the receivers below are still attached; a second call, as from the
    // destructor, skips it.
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
