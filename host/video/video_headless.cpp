/*
 * Records a run without a window by asking the machine for a picture at each output frame's time.
 * open picks the format and starts the recorder, at once or at the chosen starting moment; from
 * then on each picture delivered asks for the next, while sound comes in through separate calls.
 * The first failure sets failed_ and requests a stop, after which pictures and sound are ignored.
 * finish adds the hold, closes the recorder and settles the exit status.
 */
#include "host/video/video_headless.h"

#include <algorithm>

#include "host/audio/audio_mixer.h"
#include "host/base/run_stop.h"
#include "host/base/seconds.h"
#include "pc/core/key_words.h"

namespace host {

// The end of the video when the options tell it beforehand, for the progress display; empty when
// neither a time limit nor a closing Escape is given.
std::optional<int64_t> known_end_ps(const HostOptions& options) {
    std::optional<int64_t> end;
    if (options.time_limit_given) end = seconds_to_ps(options.time_limit_seconds);
    if (!options.keys.empty() && options.keys.back().key_word == pc::key_words::escape) {
        // Looks for the latest time instead of taking the last entry's, so the list need not be in
        // time order.
        const int64_t last_key =
            std::max_element(options.keys.begin(), options.keys.end(), [](const auto& a, const auto& b) {
                return a.at_ps < b.at_ps;
            })->at_ps;
        // The earlier end wins: a limit of 10 s, a last key at 7 s and a hold of 2 s give 9 s.
        end = std::min(end.value_or(last_key), last_key);
    }
    if (end) *end += seconds_to_ps(options.video.hold_seconds);
    return end;
}

HeadlessVideo::HeadlessVideo(const HostOptions& options, std::FILE* err)
    : settings_(options.xray ? XrayView::video_shape(options.video) : options.video),
      err_(err),
      start_ps_(seconds_to_ps(options.start_at_seconds)),
      shown_(Aspect::native, options.scaling) {
    if (!settings_.file.empty()) progress_.emplace(settings_.file.string(), err, known_end_ps(options));
}

bool HeadlessVideo::open(pc::Pc& pc) {
    if (settings_.file.empty()) return true;
    format_ = video_format_for(settings_.file);
    if (format_ == nullptr) {
        std::fprintf(err_, "korvax: cannot write %s: a video's name ends in %s\n", settings_.file.c_str(),
                     video_format_list().c_str());
        return false;
    }
    pacer_.emplace(0, settings_.fps);
    // The picture at hand becomes output frame 0, so the requests go on from frame 1.
    if (start_ps_ == 0) return start(pc.picture(), 0) && (ask(pc, 1), true);
    // Shown from a moment on: the frames of a whole run's video from there, on the same beat.
    const uint64_t first = pacer_->frames_before(start_ps_);
    // The recorder is created when this moment comes, so open has already returned true by then; a
    // failure is reported by asking the run to stop.
    pc.picture_at(pacer_->time_of(first), [this, &pc, first](const pc::Frame& on_screen) {
        if (!start(on_screen, pacer_->time_of(first))) {
            failed_ = true;
            run_stop::request(status_output_failed);
            return;
        }
        ask(pc, first + 1);
    });
    return true;
}

bool HeadlessVideo::start(const pc::Frame& on_screen, int64_t at_ps) {
    std::string error;
    recorder_ =
        VideoRecorder::open(settings_, *format_, at_ps, shown_.of(on_screen, view_), VideoRecorder::Pace::wait, error);
    if (!recorder_) std::fprintf(err_, "korvax: cannot write %s: %s\n", settings_.file.c_str(), error.c_str());
    return recorder_ != nullptr;
}

// Only the pictures the video shows are scanned out, not every refresh's.
void HeadlessVideo::ask(pc::Pc& pc, uint64_t output_frame) {
    // One request is outstanding at a time, each made by the one before. The callback keeps this
    // and pc by reference, so both must outlive it.
    pc.picture_at(pacer_->time_of(output_frame), [this, &pc, output_frame](const pc::Frame& shown) {
        frame(shown);
        if (!failed_) ask(pc, output_frame + 1);
    });
}

// Needs a recorder. A failure is printed once, as failed_ makes later calls return at once.
void HeadlessVideo::check() {
    if (failed_) return;
    if (const std::string failure = recorder_->failure(); !failure.empty()) {
        failed_ = true;
        if (progress_) progress_->finish(recorder_->progress(), settings_, *format_, false);
        std::fprintf(err_, "korvax: cannot write %s: %s\n", settings_.file.c_str(), failure.c_str());
        run_stop::request(status_output_failed);
    }
}

void HeadlessVideo::frame(const pc::Frame& frame) {
    if (failed_) return;
    recorder_->picture(shown_.of(frame, view_));
    check();
    if (progress_) progress_->update(recorder_->progress());
}

void HeadlessVideo::sound(uint64_t first_frame, std::span<const int16_t> stereo) {
    // Without a recorder, as before the starting moment, sound is dropped.
    if (failed_ || !recorder_) return;
    recorder_->sound(first_frame, stereo);
    check();
}

// The hold: the screen as the program left it, with silence, a quarter of a
// second at a time, so that it takes no more memory however long it is and
// a stop asked for meanwhile ends it within a second, the file finished there.
int64_t HeadlessVideo::hold(pc::Pc& pc, int64_t from_ps, int64_t hold_ps) {
    // A hold of 2.6 s becomes ten blocks of 0.25 s and a last one of 0.1 s.
    constexpr int64_t block_ps = pc::ps_per_second / 4;
    pc::Frame held = shown_.of(pc.picture(), view_);
    std::vector<int16_t> silence;
    int64_t at = from_ps;
    for (const int64_t end = from_ps + hold_ps; at < end && !failed_ && run_stop::requested() == 0;) {
        const int64_t to = std::min(end, at + block_ps);
        held.time_ps = at;
        recorder_->picture(held);
        const uint64_t first = samples_before(at, AudioMixer::rate_hz);
        // The length is the difference of two positions counted from the start, so neighbouring
        // blocks meet without a gap and rounding does not add up.
        silence.assign(2 * (samples_before(to, AudioMixer::rate_hz) - first), 0);
        recorder_->sound(first, silence);
        check();
        if (progress_) progress_->update(recorder_->progress());
        at = to;
    }
    // Earlier than the full hold when a stop or a failure cut it short; finish ends the recording
    // at this time.
    return at;
}

int HeadlessVideo::finish(pc::Pc& pc, int status) {
    if (!recorder_) {
        if (settings_.file.empty()) return status;
        // A failure has printed its own reason already; this message is for a run that ended
        // before the recorder was started.
        if (!failed_) std::fprintf(err_, "korvax: cannot write %s: the run ended before --start-at\n", settings_.file.c_str());
        return status_output_failed;
    }
    int64_t end_ps = pc.now_ps();
    if (const int64_t hold_ps = seconds_to_ps(settings_.hold_seconds); hold_ps > 0 && !failed_) {
        end_ps = hold(pc, end_ps, hold_ps);
    }
    recorder_->stop(end_ps);
    std::string error;
    const bool written = recorder_->finish(error);
    check();
    progress_->finish(recorder_->progress(), settings_, *format_, written);
    // A failed video replaces the run's own status.
    return failed_ ? status_output_failed : status;
}

}  // namespace host
