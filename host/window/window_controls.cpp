#include "host/window/window_controls.h"

#include <cinttypes>

#include "host/base/run_stop.h"
#include "host/base/seconds.h"

namespace host {

namespace {
constexpr auto passing_for = std::chrono::milliseconds(1500);
constexpr uint32_t volume_step = 10;
constexpr auto underrun_lines_apart = std::chrono::seconds(1);
}  // namespace

WindowControls::WindowControls(const Parts& parts, const HostOptions& options)
    : parts_(parts), volume_percent_(options.volume_percent) {
    parts_.set_volume(volume_percent_);
}

void WindowControls::press(HostKey key) {
    switch (key) {
    case HostKey::screenshot:
        screenshot_asked_ = true;
        break;
    case HostKey::pause:
        pause_asked_ = !pause_asked_;
        break;
    case HostKey::volume_down:
    case HostKey::volume_up:
        volume_percent_ = key == HostKey::volume_up ? std::min(100u, volume_percent_ + volume_step)
                                                    : volume_percent_ - std::min(volume_percent_, volume_step);
        muted_ = false;
        parts_.set_volume(volume_percent_);
        say_in_title("volume " + std::to_string(volume_percent_) + "%");
        break;
    case HostKey::mute:
        muted_ = !muted_;
        parts_.set_volume(muted_ ? 0 : volume_percent_);
        say_in_title(muted_ ? "muted (Ctrl+M for the sound)" : "volume " + std::to_string(volume_percent_) + "%");
        break;
    case HostKey::fullscreen:  // the window's own
    case HostKey::xray:        // the run's, which owns the view
    case HostKey::record:
    case HostKey::record_sound:
    case HostKey::quit:
        break;
    }
}

void WindowControls::tend(pc::Pc& pc) {
    if (screenshot_asked_) save_screenshot();
    if (pause_asked_) hold_while_paused(pc);
    report_underruns();
    update_title();
}

void WindowControls::set_base_title(std::string title) {
    base_title_ = std::move(title);
    update_title();
}

void WindowControls::set_recording(std::string file) {
    recording_ = std::move(file);
    update_title();
}

void WindowControls::set_sound_recording(std::string file) {
    sound_recording_ = std::move(file);
    update_title();
}

// Nothing of the PC moves while it is held: the clock is told the time it stood still.
void WindowControls::hold_while_paused(pc::Pc& pc) {
    const Clock::time_point from = Clock::now();
    parts_.device.pause(true);
    char title[96];
    std::snprintf(title, sizeof title, "Korvax - paused at %.3f s: press Pause to go on", ps_to_seconds(pc.now_ps()));
    paused_title_ = title;
    while (pause_asked_ && !parts_.window.closed() && run_stop::requested() == 0) {
        update_title();
        parts_.window.wait_events(Clock::now() + std::chrono::milliseconds(250));
        if (screenshot_asked_) save_screenshot();
    }
    pause_asked_ = false;
    paused_title_.clear();
    parts_.clock.held_for(Clock::now() - from);
    parts_.device.pause(false);
}

void WindowControls::save_screenshot() {
    screenshot_asked_ = false;
    const std::filesystem::path file = parts_.outputs.screenshot();
    say_in_title(file.empty() ? "no screenshot saved" : "saved " + file.filename().string());
}

void WindowControls::say_in_title(const std::string& text) {
    passing_ = text;
    passing_until_ = Clock::now() + passing_for;
    update_title();
}

void WindowControls::update_title() {
    if (!passing_.empty() && Clock::now() >= passing_until_) passing_.clear();
    std::string recordings;
    if (!recording_.empty()) recordings = "recording " + recording_ + " (F9 stops)";
    if (!sound_recording_.empty()) {
        recordings += (recordings.empty() ? "recording " : ", ") + std::string("the sound into ") + sound_recording_ +
                      " (Ctrl+F6 stops)";
    }
    const std::string title = !passing_.empty()        ? "Korvax - " + passing_
                              : !paused_title_.empty() ? paused_title_
                              : !recordings.empty()    ? "Korvax - " + recordings
                                                       : base_title_;
    if (title == shown_title_) return;
    parts_.window.set_title(title);
    shown_title_ = title;
}

// At most a line a second, as soon as the device has run short.
void WindowControls::report_underruns() {
    const uint64_t underruns = parts_.device.underruns();
    if (underruns == underruns_said_ || Clock::now() - underrun_said_at_ < underrun_lines_apart) return;
    std::fprintf(parts_.err, "korvax: audio: the device ran out of sound to play (%" PRIu64 " underrun%s so far)\n",
                 underruns, underruns == 1 ? "" : "s");
    underruns_said_ = underruns;
    underrun_said_at_ = Clock::now();
}

}  // namespace host
