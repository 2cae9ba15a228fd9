#include "web/page_link.h"

#include <algorithm>
#include <cstring>

#include "host/base/exit_status.h"
#include "host/base/picture_shape.h"
#include "host/base/run_stop.h"
#include "host/capture/frame_capture.h"
#include "web/page_imports.h"

namespace web {

void PageCanvas::draw(const pc::Frame& f, bool wide) {
    if (f.width <= 0 || f.height <= 0 || f.rgb.size() < static_cast<size_t>(f.width) * f.height * 3) return;
    shown_revision_ = f.revision;
    const size_t row_bytes = static_cast<size_t>(f.width) * 3;
    int first = 0;
    int last = f.height;  // one past
    if (f.width == width_ && f.height == height_ && wide == wide_) {
        while (first < last && std::memcmp(&f.rgb[first * row_bytes], &rgb_[first * row_bytes], row_bytes) == 0) {
            ++first;
        }
        while (last > first &&
               std::memcmp(&f.rgb[(last - 1) * row_bytes], &rgb_[(last - 1) * row_bytes], row_bytes) == 0) {
            --last;
        }
        if (first == last) return;
    }
    width_ = f.width;
    height_ = f.height;
    wide_ = wide;
    rgb_.assign(f.rgb.begin(), f.rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes * f.height));
    korvax_page_frame(f.rgb.data(), f.width, f.height, first, last - first, wide ? 1 : 0);
}

PageHostLink::PageHostLink(bool headless, std::string setup_answers, std::FILE* err)
    : headless_(headless), answers_(std::move(setup_answers)), err_(err), audio_({}, stderr) {
    audio_.set_player([this](std::span<const int16_t> frames) {
        korvax_page_audio(frames.data(), static_cast<int>(frames.size() / 2),
                          static_cast<double>(audio_.clipped_samples()));
    });
    if (!headless_) audio_.skip_leading_silence();
}

void PageHostLink::console_write(std::string_view text) {
    korvax_page_console(text.data(), static_cast<int>(text.size()));
}

// A byte the program reads goes into the run's record, and what it has read to the page.
int PageHostLink::answered(int byte) {
    const char c = static_cast<char>(byte);
    korvax_page_answered(&c, 1);
    if (inputs_ != nullptr) inputs_->console_read(pc_->now_ps(), byte);
    return byte;
}

// A replay's bytes, or the setup's answers; then, headless, the end of the input, and in real time the keys.
int PageHostLink::console_read() {
    if (inputs_ != nullptr && inputs_->replaying_console()) {
        if (const auto byte = inputs_->console_byte(pc_->now_ps())) return answered(*byte);
        return pc::console_nothing_yet;
    }
    if (const auto answer = answers_.next()) return answered(*answer);
    if (headless_) return -1;
    if (refuse_unseen_dialog_ && unseen()) {
        std::fprintf(err_,
                     "korvax: #t=: the dialog comes before that moment and nobody sees it; answer it with "
                     "setup= in the address (or a sound card chosen in Settings).\n");
        host::run_stop::request(host::status_bad_options);
        host::run_stop::end_run_if_asked();
    }
    return pc::console_nothing_yet;
}

void PageHostLink::console_typed(std::string_view line) {
    korvax_page_answered(line.data(), static_cast<int>(line.size()));
}

void PageHostLink::diagnostic(std::string_view line) {
    korvax_page_diagnostic(line.data(), static_cast<int>(line.size()));
}

void PageHostLink::frame(const pc::Frame& f) {
    if (!headless_) {
        if (f.time_ps < shown_from_ps_) return;
        if (frame_hook_) frame_hook_(f);
        if (xray_) xray_->refresh();
        show(f);
        return;
    }
    // Headless, the canvas is drawn only when the page gets its turn; every frame is told.
    const std::string line = host::frame_log_line(f);
    korvax_page_frame_line(line.data(), static_cast<int>(line.size()));
}

void PageHostLink::show(const pc::Frame& frame) {
    if (xray_) {
        canvas_.show(xray_->compose(frame), true);
    } else {
        canvas_.show(frame, false);
    }
}

void PageHostLink::draw(const pc::Frame& frame) {
    if (xray_) {
        canvas_.draw(xray_->compose(frame), true);
    } else {
        canvas_.draw(frame, false);
    }
}

// In the program's waits, never inside a frame: the x-ray view may go. The x-ray watches a run from where it
// is shown, so that its rates are that run's.
void PageHostLink::tend(pc::Pc& pc) {
    const int volume = std::clamp(korvax_page_volume(), 0, 100);
    if (volume != volume_percent_) {
        volume_percent_ = volume;
        audio_.set_volume(static_cast<uint32_t>(volume));
    }
    if (unseen()) return;
    const bool xray = korvax_page_xray() != 0;
    if (xray != (xray_ != nullptr)) set_xray(pc, xray);
    if (korvax_page_take_screenshot() != 0) save_screenshot(pc);
}

void PageHostLink::set_speed(double speed) {
    speed_ = speed;
    if (xray_) xray_->set_speed(speed);
}

void PageHostLink::set_xray(pc::Pc& pc, bool on) {
    xray_ = on ? std::make_unique<host::XrayView>(pc, &meter_) : nullptr;
    if (xray_) xray_->set_speed(speed_);
    audio_.set_meter(on ? &meter_ : nullptr);
    const pc::Frame& last = pc.last_frame();
    draw(last.rgb.empty() ? pc.picture() : last);
}

// What F12 saves in the window: the picture at 4:3, or the x-ray's composite.
void PageHostLink::save_screenshot(pc::Pc& pc) {
    const pc::Frame& last = pc.last_frame();
    const pc::Frame shown = last.rgb.empty() ? pc.picture() : last;
    screenshot_.set_panel(xray_ != nullptr);
    const pc::Frame& saved = screenshot_.of(shown, xray_.get());
    korvax_page_picture(saved.rgb.data(), saved.width, saved.height);
}

}  // namespace web
