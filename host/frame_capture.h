#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/output_writer.h"
#include "host/frame_files.h"
#include "host/picture_shape.h"
#include "pc/core/frame.h"

namespace pc {
class Pc;
}

namespace host {

class XrayView;

struct ScheduledScreenshot {
    int64_t at_ps;
    std::filesystem::path file;
};

// What the capture options ask for.
struct CaptureOptions {
    std::filesystem::path frame_log;  // empty: none
    std::vector<ScheduledScreenshot> screenshots;
    std::filesystem::path frames_dir;  // empty: none
    Aspect aspect = Aspect::native;    // of the screenshots and the frames saved
    Scaling scaling = Scaling::sharp;  // how a 4:3 picture's rows are made

    bool any() const { return !frame_log.empty() || pictures(); }
    // Whether any picture is saved (the frame log saves none).
    bool pictures() const { return !screenshots.empty() || !frames_dir.empty(); }
};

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
    void set_view(XrayView* view) { view_ = view; }
    void frame(const pc::Frame& frame);
    // At the end of the run: screenshots due later show the screen as the program left it.
    void finish(pc::Pc& pc);
    // Whether every output asked for was written in full.
    bool complete() const { return !failed_; }

private:
    void save(const std::filesystem::path& file, const pc::Frame& frame);
    // What a saved picture shows: the x-ray beside the picture, or the picture in the run's shape.
    const pc::Frame& shown(const pc::Frame& frame);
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
    pc::Frame shaped_;  // the last picture made 4:3
};

// "12.5:shot.png": a screenshot at an emulated time in seconds.
bool parse_screenshot(const std::string& text, ScheduledScreenshot& shot, std::string& error);
// One line of the frame log: number, time in ms, width, height, pixel hash, display start, pel panning.
std::string frame_log_line(const pc::Frame& frame);

}  // namespace host
