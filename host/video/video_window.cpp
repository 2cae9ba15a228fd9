/*
 * Records what the window shows and plays into video files, with at most one recording current at
 * a time. Stopping moves the current one to stopping_, where it goes on receiving pictures and
 * sound until its recorder is done; frame() then finishes it and reports the result. finish() ends
 * the run by stopping the current recording and waiting for the rest. The private helpers lock
 * nothing themselves: their callers hold mutex_.
 */
#include "host/video/video_window.h"

#include "host/base/captures.h"
#include "host/base/run_stop.h"
#include "pc/core/clock.h"

namespace host {

struct WindowVideo::Recording {
    std::filesystem::path file;
    int64_t start_ps = 0;
    ShownPicture shown;  // with the panel when the x-ray was on as it started
    std::unique_ptr<VideoRecorder> recorder;
};

namespace {
// Falls back to the machine's picture while the last frame has no pixels, so a recording can start
// before a frame has been shown.
pc::Frame on_screen(pc::Pc& pc) {
    const pc::Frame& shown = pc.last_frame();
    return shown.rgb.empty() ? pc.picture() : shown;
}
}  // namespace

WindowVideo::WindowVideo(const HostOptions& options, std::filesystem::path captures, TitleSink title, std::FILE* err)
    : settings_(options.video),
      scaling_(options.scaling),
      captures_(std::move(captures)),
      title_(std::move(title)),
      err_(err) {}

void WindowVideo::set_view(XrayView* view) {
    const std::lock_guard lock(mutex_);
    view_ = view;
}

// Defined here because deleting a Recording through unique_ptr needs the complete type, which the
// header only declares.
WindowVideo::~WindowVideo() = default;

bool WindowVideo::start_at_power_on(pc::Pc& pc) {
    const std::lock_guard lock(mutex_);
    // No file asked for counts as success.
    if (settings_.file.empty()) return true;
    const VideoFormat* format = video_format_for(settings_.file);
    if (format == nullptr) {
        std::fprintf(err_, "korvax: cannot write %s: a video's name ends in %s\n", settings_.file.c_str(),
                     video_format_list().c_str());
        return false;
    }
    return start(settings_.file, *format, 0, pc.picture());
}

// current_ is replaced only once the recorder has opened, so a failure leaves it as it was. The
// failure is printed here; what it means for the run is left to the caller.
bool WindowVideo::start(const std::filesystem::path& file, const VideoFormat& format, int64_t start_ps,
                        const pc::Frame& picture) {
    const bool panel = view_ != nullptr;
    // A copy, so that settings_ keeps the --video file name while each recording gets its own.
    VideoSettings settings = panel ? XrayView::video_shape(settings_) : settings_;
    settings.file = file;
    auto recording = std::make_unique<Recording>(Recording{file, start_ps, ShownPicture(Aspect::native, scaling_), {}});
    // Set before of() composes the first picture below, which must already have the panel's place
    // in it.
    recording->shown.set_panel(panel);
    std::string error;
    recording->recorder = VideoRecorder::open(settings, format, start_ps, recording->shown.of(picture, view_),
                                              VideoRecorder::Pace::drop, error);
    if (!recording->recorder) {
        std::fprintf(err_, "korvax: cannot write %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    current_ = std::move(recording);
    std::fprintf(err_, "korvax: recording %s (F9 stops)\n", file.c_str());
    title_(file.filename().string());
    return true;
}

void WindowVideo::toggle(pc::Pc& pc) {
    const std::lock_guard lock(mutex_);
    // A press while recording only stops; the next press starts a new file, even if the old one is
    // still in stopping_.
    if (current_) {
        stop_current(pc.now_ps() + offset_ps_);
        return;
    }
    std::string error;
    const std::filesystem::path file = new_capture_file(captures_, window_video_format().extension, error);
    if (file.empty()) {
        std::fprintf(err_, "korvax: cannot record: %s\n", error.c_str());
        // The run goes on, but finish() will turn a status of 0 into status_output_failed.
        failed_ = true;
        return;
    }
    // Start and end are both in time played: at 5 s emulated with an offset of 2 s, the recording
    // starts at 7 s.
    if (!start(file, window_video_format(), pc.now_ps() + offset_ps_, on_screen(pc))) failed_ = true;
}

// Needs a current recording. The move leaves current_ null, so the next toggle() starts afresh.
void WindowVideo::stop_current(int64_t end_ps) {
    current_->recorder->stop(end_ps);
    stopping_.push_back(std::move(current_));
    title_({});
}

// A recording that fails stops; the run goes on, and ends as a failed output.
void WindowVideo::check_current() {
    if (!current_) return;
    if (const std::string failure = current_->recorder->failure(); !failure.empty()) {
        std::fprintf(err_, "korvax: cannot write %s: %s; the recording stopped\n", current_->file.c_str(),
                     failure.c_str());
        failed_ = true;
        // Dropped rather than moved to stopping_, so collect_finished() doesn't report the same
        // failure again.
        current_.reset();
        title_({});
    }
}

// Without `wait`, recordings not yet done are passed over, so frame() can call this for each
// picture; with it, every one is finished whether done or not.
void WindowVideo::collect_finished(bool wait) {
    for (auto it = stopping_.begin(); it != stopping_.end();) {
        VideoRecorder& recorder = *(*it)->recorder;
        if (!wait && !recorder.progress().done) {
            ++it;
            continue;
        }
        std::string error;
        if (recorder.finish(error)) {
            const VideoRecorder::Progress p = recorder.progress();
            // The length is counted from the recording's own start: started at 12 s and encoded to
            // 15.5 s, it prints 3.50 s.
            std::fprintf(err_, "korvax: saved %s: %.2f s, %llu frames", (*it)->file.c_str(),
                         static_cast<double>(p.encoded_ps - (*it)->start_ps) / pc::ps_per_second,
                         static_cast<unsigned long long>(p.frames));
            if (p.dropped > 0) {
                std::fprintf(err_, " (%llu left out: the encoder fell behind)",
                             static_cast<unsigned long long>(p.dropped));
            }
            std::fputs("\n", err_);
        } else {
            std::fprintf(err_, "korvax: cannot write %s: %s\n", (*it)->file.c_str(), error.c_str());
            failed_ = true;
        }
        // erase() returns the next element, so `it` advances only in the branch that skips.
        it = stopping_.erase(it);
    }
}

void WindowVideo::frame(const pc::Frame& picture) {
    const std::lock_guard lock(mutex_);
    if (!current_ && stopping_.empty()) return;
    if (offset_ps_ != 0) {
        // The caller's frame is const, so its time is shifted in a copy.
        played_ = picture;
        played_.time_ps += offset_ps_;
    }
    const pc::Frame& frame = offset_ps_ != 0 ? played_ : picture;
    if (current_) current_->recorder->picture(current_->shown.of(frame, view_));
    check_current();
    for (const auto& stopping : stopping_) stopping->recorder->picture(stopping->shown.of(frame, view_));
    collect_finished(false);
}

void WindowVideo::sound(uint64_t first_frame, std::span<const int16_t> stereo) {
    const std::lock_guard lock(mutex_);
    if (current_) current_->recorder->sound(first_frame, stereo);
    for (const auto& stopping : stopping_) stopping->recorder->sound(first_frame, stereo);
}

int WindowVideo::finish(int64_t end_ps, int status) {
    const std::lock_guard lock(mutex_);
    if (current_) stop_current(end_ps);
    collect_finished(true);
    // A status that already tells of a failure is kept; only 0 is replaced.
    return failed_ && status == 0 ? status_output_failed : status;
}

}  // namespace host
