#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "host/base/options.h"
#include "host/video/video_pacer.h"
#include "host/video/video_progress.h"
#include "host/video/video_recorder.h"
#include "host/xray/xray_view.h"
#include "pc/host_face.h"

namespace host {

// --video on a headless run: a recording from power-on to the end of the
// run, its progress on the error stream, and the run stopped when the file
// cannot be written any longer.
class HeadlessVideo {
public:
    // Nothing to do when the options ask for no video.
    HeadlessVideo(const HostOptions& options, std::FILE* err);
    // Where the run's other output to `target` goes, so that it does not run into the progress line.
    std::FILE* through(std::FILE* target) { return progress_ ? progress_->through(target) : target; }
    // Opens the file and starts the recording with the picture on the PC's
    // screen; each later output frame asks the PC for the picture on screen at
    // its time. False after saying why the file cannot be written.
    bool open(pc::Pc& pc);
    bool recording() const { return recorder_ != nullptr; }
    // Whether the options ask for a video (one shown from --start-at on opens at that time).
    bool wanted() const { return !settings_.file.empty(); }
    // With the x-ray: every picture the video takes is the picture with the panel beside it.
    void set_view(XrayView* view) {
        view_ = view;
        shown_.set_panel(view != nullptr);
    }

    void sound(uint64_t first_frame, std::span<const int16_t> stereo);
    // The file finished at the end of the run (and the hold after it): the
    // run's status, or status_output_failed when the video could not be written.
    int finish(pc::Pc& pc, int status);

private:
    void ask(pc::Pc& pc, uint64_t output_frame);
    bool start(const pc::Frame& on_screen, int64_t at_ps);
    // Returns where the hold ended.
    int64_t hold(pc::Pc& pc, int64_t from_ps, int64_t hold_ps);
    void frame(const pc::Frame& frame);
    void check();

    VideoSettings settings_;
    const VideoFormat* format_ = nullptr;
    std::unique_ptr<VideoRecorder> recorder_;
    std::optional<FramePacer> pacer_;  // the times of the output frames
    std::optional<VideoProgress> progress_;
    std::FILE* err_ = nullptr;
    int64_t start_ps_ = 0;  // --start-at: the video begins with the first of its frames from then
    XrayView* view_ = nullptr;
    ShownPicture shown_;  // the picture, or the x-ray's composite of it
    bool failed_ = false;
};

// When a headless run is known to end: at its time limit when one was given,
// or at the last key of its script when that is Escape.
std::optional<int64_t> known_end_ps(const HostOptions& options);

}  // namespace host
