/*
 * Records a run as it goes: schedule() books the screenshots by time, frame() logs and saves the
 * frames it is given, and finish() commits the log and makes up the screenshots whose time never
 * came. taken_ links the first and the last of these. Failures go through fail(), which prints a
 * line and marks the output as incomplete, but does not stop the run.
 */
#include "host/capture/frame_capture.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "host/capture/png_file.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"

namespace host {

// `options` is moved from here, so the members after options_ read options_ instead; it has to
// stay declared before them.
FrameCapture::FrameCapture(CaptureOptions options, std::FILE* err)
    : options_(std::move(options)),
      err_(err),
      taken_(options_.screenshots.size(), false),
      shown_(options_.aspect, options_.scaling) {
    if (!options_.frames_dir.empty()) {
        frames_ = std::make_unique<FrameFiles>(options_.frames_dir);
        if (std::string error; !frames_->make_folder(error)) {
            fail("cannot save frames into " + options_.frames_dir.string() + ": " + error);
            // Without the object, frame() skips the numbered pictures and does not report the same
            // failure at each one.
            frames_ = nullptr;
            failed_frames_ = true;
        }
    }
    if (!options_.frame_log.empty() && !log_.open(options_.frame_log, common::OutputWriter::Kind::recording)) {
        fail("cannot write the frame log " + options_.frame_log.string() + ": " + log_.error());
    }
}

FrameCapture::~FrameCapture() = default;

void FrameCapture::fail(const std::string& what) {
    std::fprintf(err_, "korvax: %s\n", what.c_str());
    failed_ = true;
}

// The frame log stops at its first failed write, said then.
void FrameCapture::fail_log() {
    log_.abandon();
    fail("cannot write the frame log " + options_.frame_log.string() + ": " + log_.error() + log_.kept_note());
}

void FrameCapture::save(const std::filesystem::path& file, const pc::Frame& frame) {
    std::string error;
    if (!write_png(file, shown_.of(frame, view_), error)) fail("cannot save " + file.string() + ": " + error);
}

void FrameCapture::schedule(pc::Pc& pc) {
    for (size_t i = 0; i < options_.screenshots.size(); ++i) {
        // The callback holds `this` and an index into the screenshots, so this object must still
        // exist when the PC calls it.
        pc.picture_at(options_.screenshots[i].at_ps, [this, i](const pc::Frame& shown) {
            // Set before the save, so finish() does not try again a screenshot that could not be
            // written.
            taken_[i] = true;
            save(options_.screenshots[i].file, shown);
        });
    }
}

std::string frame_log_line(const pc::Frame& f) {
    char line[128];
    // Picoseconds become milliseconds with six decimals, cut and not rounded: 16683333999 is
    // written as 16.683333.
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId64 ".%06" PRId64 " %d %d %016" PRIx64 " %04X %u\n", f.number,
                  f.time_ps / pc::ps_per_ms, f.time_ps % pc::ps_per_ms / 1000, f.width, f.height, f.pixel_hash,
                  f.start_address, f.pel_panning);
    return line;
}

void FrameCapture::frame(const pc::Frame& f) {
    if (log_.is_open() && !log_.write(frame_log_line(f))) fail_log();
    // Handed to the system once a second of the run, so that a run killed at any time leaves all but its last.
    if (log_.is_open() && f.time_ps - log_flushed_ps_ >= pc::ps_per_second) {
        // Set to this frame's time, not moved on by one second, so a long gap between frames
        // brings one flush and not several.
        log_flushed_ps_ = f.time_ps;
        if (!log_.flush()) fail_log();
    }
    if (!frames_ || failed_frames_) return;
    std::string error;
    if (!frames_->save(shown_.of(f, view_), error)) {
        fail("cannot save frames into " + options_.frames_dir.string() + ": " + error);
        // The first failure ends the numbered frames, while the log and the screenshots go on.
        failed_frames_ = true;
    }
}

// The screen stays as the program left it: later screenshots show that picture.
void FrameCapture::finish(pc::Pc& pc) {
    if (log_.is_open() && !log_.commit()) {
        fail("cannot write the frame log " + options_.frame_log.string() + ": " + log_.error() + log_.kept_note());
    }
    // A flag still false is a screenshot due after the run's end, such as one at 5 s in a run of 3
    // s.
    const bool late = std::find(taken_.begin(), taken_.end(), false) != taken_.end();
    if (late && view_ != nullptr) view_->refresh();  // the panel as the program left the PC, too
    for (size_t i = 0; i < taken_.size(); ++i) {
        if (!taken_[i]) save(options_.screenshots[i].file, pc.picture());
    }
}

}  // namespace host
