/*
 * Passes the run's frames, speed and x-ray view on to the capture, the recordings and the window.
 * follow() has to come first, since the other calls work through the PC and mix it stores.
 */
#include "host/window/window_outputs.h"

#include "host/base/captures.h"
#include "host/capture/png_file.h"

namespace host {

WindowOutputs::WindowOutputs(const HostOptions& options, SdlWindow& window, Titles titles, std::FILE* err)
    : captures_(captures_folder()),
      window_(window),
      err_(err),
      capture_(capture_options(options), err),
      capture_on_(options.capture.any()),
      video_(options, captures_, std::move(titles.recording), err),
      sound_recording_(captures_, std::move(titles.sound_recording), err),
      f12_(options.aspect.value_or(Aspect::four_by_three), options.scaling) {}

void WindowOutputs::follow(pc::Pc& pc, MixingThread& mixing, int64_t offset_ps) {
    pc_ = &pc;
    mixing_ = &mixing;
    offset_ps_ = offset_ps;
    video_.set_played_offset(offset_ps);
}

bool WindowOutputs::start() {
    // A video that cannot start ends the call here, before any screenshot is scheduled.
    if (!video_.start_at_power_on(*pc_)) return false;
    capture_.schedule(*pc_);
    return true;
}

void WindowOutputs::set_speed(double speed) {
    speed_ = speed;
    // The speed is also kept in speed_, so that a view made later starts with it.
    if (xray_ != nullptr) xray_->set_speed(speed);
}

void WindowOutputs::show_xray(bool on) {
    // Nothing happens when the x-ray is already in that state, or when it is asked for before any
    // run.
    if (on == (xray_ != nullptr) || (on && pc_ == nullptr)) return;
    xray_ = on ? std::make_unique<XrayView>(*pc_, &meter_) : nullptr;
    if (xray_ != nullptr) xray_->set_speed(speed_);
    mixing_->set_meter(on ? &meter_ : nullptr);
    capture_.set_view(xray_.get());
    video_.set_view(xray_.get());
    if (on) window_.update_panel(xray_->panel_rgb(), XrayView::panel_width, XrayView::panel_height);
    window_.set_panel_shown(on);
}

void WindowOutputs::frame(const pc::Frame& frame) {
    if (xray_ != nullptr) {
        // Refreshed first, because the capture and the video hold this same view.
        xray_->refresh();
        window_.update_panel(xray_->panel_rgb(), XrayView::panel_width, XrayView::panel_height);
    }
    if (capture_on_) capture_.frame(frame);
    video_.frame(frame);
}

std::filesystem::path WindowOutputs::screenshot() {
    const pc::Frame& last = pc_->last_frame();
    // Until the PC has a last frame with pixels, its current picture stands in.
    const pc::Frame shown = last.rgb.empty() ? pc_->picture() : last;
    std::string error;
    const std::filesystem::path file = new_capture_file(captures_, ".png", error);
    f12_.set_panel(xray_ != nullptr);
    // An empty name skips the write; either failure leaves its reason in `error`.
    if (file.empty() || !write_png(file, f12_.of(shown, xray_.get()), error)) {
        std::fprintf(err_, "korvax: cannot save a screenshot: %s\n", error.c_str());
        screenshot_failed_ = true;
        return {};
    }
    if (!said_captures_) {
        std::fprintf(err_, "korvax: saved the screenshot %s; screenshots go into %s\n", file.c_str(),
                     captures_.c_str());
        said_captures_ = true;
    }
    return file;
}

void WindowOutputs::finish_pictures() { capture_.finish(*pc_); }

}  // namespace host
