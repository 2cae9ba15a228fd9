#include "host/capture/frame_capture.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "host/capture/png_file.h"
#include "host/xray/xray_view.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"

namespace host {

FrameCapture::FrameCapture(CaptureOptions options, std::FILE* err)
    : options_(std::move(options)), err_(err), taken_(options_.screenshots.size(), false) {
    if (!options_.frames_dir.empty()) frames_ = std::make_unique<FrameFiles>(options_.frames_dir);
    if (!options_.frame_log.empty()) {
        log_ = std::fopen(options_.frame_log.c_str(), "w");
        if (log_ == nullptr) fail("cannot write the frame log " + options_.frame_log.string());
    }
}

FrameCapture::~FrameCapture() {
    if (log_ != nullptr) std::fclose(log_);
}

void FrameCapture::fail(const std::string& what) {
    std::fprintf(err_, "korvax: %s\n", what.c_str());
    failed_ = true;
}

// The frame log stops at its first failed write, said then.
void FrameCapture::fail_log() {
    fail("cannot write the frame log " + options_.frame_log.string() + ": " + std::strerror(errno != 0 ? errno : EIO));
    std::fclose(log_);
    log_ = nullptr;
}

const pc::Frame& FrameCapture::shown(const pc::Frame& frame) {
    if (view_ != nullptr) return view_->compose(frame);
    if (options_.aspect == Aspect::native) return frame;
    shaped_ = four_by_three(frame, options_.scaling);
    return shaped_;
}

void FrameCapture::save(const std::filesystem::path& file, const pc::Frame& frame) {
    std::string error;
    if (!write_png(file, shown(frame), error)) fail("cannot save " + file.string() + ": " + error);
}

void FrameCapture::schedule(pc::Pc& pc) {
    for (size_t i = 0; i < options_.screenshots.size(); ++i) {
        pc.picture_at(options_.screenshots[i].at_ps, [this, i](const pc::Frame& shown) {
            taken_[i] = true;
            save(options_.screenshots[i].file, shown);
        });
    }
}

std::string frame_log_line(const pc::Frame& f) {
    char line[128];
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId64 ".%06" PRId64 " %d %d %016" PRIx64 " %04X %u\n", f.number,
                  f.time_ps / pc::ps_per_ms, f.time_ps % pc::ps_per_ms / 1000, f.width, f.height, f.pixel_hash,
                  f.start_address, f.pel_panning);
    return line;
}

void FrameCapture::frame(const pc::Frame& f) {
    errno = 0;
    if (log_ != nullptr && std::fputs(frame_log_line(f).c_str(), log_) == EOF) fail_log();
    if (!frames_ || failed_frames_) return;
    std::string error;
    if (!frames_->save(shown(f), error)) {
        fail("cannot save frames into " + options_.frames_dir.string() + ": " + error);
        failed_frames_ = true;
    }
}

// The screen stays as the program left it: later screenshots show that picture.
void FrameCapture::finish(pc::Pc& pc) {
    errno = 0;
    if (log_ != nullptr && (std::fflush(log_) != 0 || std::ferror(log_) != 0)) fail_log();
    if (log_ != nullptr && std::fclose(log_) != 0) {
        log_ = nullptr;
        fail("cannot write the frame log " + options_.frame_log.string() + ": " + std::strerror(errno));
    }
    log_ = nullptr;
    const bool late = std::find(taken_.begin(), taken_.end(), false) != taken_.end();
    if (late && view_ != nullptr) view_->refresh();  // the panel as the program left the PC, too
    for (size_t i = 0; i < taken_.size(); ++i) {
        if (!taken_[i]) save(options_.screenshots[i].file, pc.picture());
    }
}

}  // namespace host
