#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/output_writer.h"
#include "host/base/capture_options.h"
#include "host/base/picture_shape.h"
#include "host/capture/frame_files.h"
#include "host/xray/xray_view.h"
#include "pc/core/frame.h"

namespace pc {
class Pc;
}

namespace host {

// Writes the frame log, the screenshots and the numbered frames of a run.
// A file that cannot be written is said once on the error stream; the run
// goes on, and complete() tells the host that an output is missing.
class FrameCapture {
public:
    FrameCapture(CaptureOptions options, std::FILE* err);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Puts the screenshots on the PC's timeline: each saves the frame on screen then.
    void schedule(pc::Pc& pc);
    // The frame log and --frames look at every frame; the screenshots only at theirs.
    bool wants_every_frame() const { return !options_.frame_log.empty() || !options_.frames_dir.empty(); }
    // Pictures are saved with the x-ray panel beside them while there is one; null for none.
    void set_view(XrayView* view) {
        view_ = view;
        shown_.set_panel(view != nullptr);
    }
    void frame(const pc::Frame& frame);
    // At the end of the run: screenshots due later show the screen as the program left it.
    void finish(pc::Pc& pc);
    // Whether every output asked for was written in full.
    bool complete() const { return !failed_; }

private:
    void save(const std::filesystem::path& file, const pc::Frame& frame);
    void fail(const std::string& what);
    void fail_log();

    CaptureOptions options_;
    std::FILE* err_;
    common::OutputWriter log_;
    int64_t log_flushed_ps_ = 0;
    std::vector<bool> taken_;
    std::unique_ptr<FrameFiles> frames_;  // null without --frames
    bool failed_frames_ = false;
    bool failed_ = false;
    XrayView* view_ = nullptr;
    ShownPicture shown_;  // the x-ray beside the picture, or the picture in the run's shape
};

// One line of the frame log: number, time in ms, width, height, pixel hash, display start, pel panning.
std::string frame_log_line(const pc::Frame& frame);

}  // namespace host
