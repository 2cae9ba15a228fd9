/*
 * Turns the window's host keys into actions on the run and keeps the window's title in step with
 * them. Volume, mute and speed take effect as the key is pressed; a screenshot, pause, seek or
 * step is only noted, and carried out when the host's turn calls tend() and then take_seek(). A
 * pause holds the caller inside tend() and goes on taking window events there, so the notes can
 * change while it waits. A step lets the PC run again until frame_shown() asks for the next pause.
 */
#include "host/window/window_controls.h"

#include <cinttypes>

#include "host/base/run_stop.h"
#include "host/base/seconds.h"

namespace host {

namespace {
constexpr auto passing_for = std::chrono::milliseconds(1500);
constexpr uint32_t volume_step = 10;
constexpr auto underrun_lines_apart = std::chrono::seconds(1);
constexpr int64_t short_seek_ps = 5 * pc::ps_per_second;
constexpr int64_t long_seek_ps = 30 * pc::ps_per_second;
constexpr int slowest_step = -3;  // 1/8
constexpr int fastest_step = 3;   // 8
constexpr int64_t picture_step_most_ps = pc::ps_per_second;

// Whole microseconds are taken before the change to double, so anything finer is dropped:
// 1,234,567,890,123 ps gives 1.234567.
double seconds_of(int64_t ps) { return static_cast<double>(ps / pc::ps_per_us) / 1e6; }

// The step is a power of two: 3 gives "8x", 0 gives "1x" and -2 gives "1/4".
std::string speed_text(int step) {
    return step >= 0 ? std::to_string(1 << step) + "x" : "1/" + std::to_string(1 << -step);
}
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
        // Pressed twice before the next turn, it cancels itself; pressed during a hold, it clears
        // the flag the hold's loop waits on.
        pause_asked_ = !pause_asked_;
        break;
    case HostKey::volume_down:
    case HostKey::volume_up:
        // The percentage is unsigned, so the way down subtracts at most what is there: 5 goes to 0
        // and does not wrap, as 95 goes up to 100.
        volume_percent_ = key == HostKey::volume_up ? std::min(100u, volume_percent_ + volume_step)
                                                    : volume_percent_ - std::min(volume_percent_, volume_step);
        muted_ = false;
        parts_.set_volume(volume_percent_);
        say_in_title("volume " + std::to_string(volume_percent_) + "%");
        break;
    case HostKey::mute:
        muted_ = !muted_;
        // The percentage itself is kept while muted, so that unmuting or a volume key goes on from
        // it.
        parts_.set_volume(muted_ ? 0 : volume_percent_);
        say_in_title(muted_ ? "muted (Ctrl+M for the sound)" : "volume " + std::to_string(volume_percent_) + "%");
        break;
    case HostKey::fullscreen:  // the window's own
    case HostKey::xray:        // the run's, which owns the view
    case HostKey::record:
    case HostKey::record_sound:
    case HostKey::quit:
        break;
    case HostKey::seek_back:
    case HostKey::seek_forward:
    case HostKey::seek_back_long:
    case HostKey::seek_forward_long: {
        const bool back = key == HostKey::seek_back || key == HostKey::seek_back_long;
        const int64_t by_ps = key == HostKey::seek_back || key == HostKey::seek_forward ? short_seek_ps : long_seek_ps;
        // Presses made before the seek is taken add up: two short ones forward and a long one back
        // make -20 s.
        seek_by_ps_ += back ? -by_ps : by_ps;
        seek_asked_ = true;
        break;
    }
    case HostKey::seek_to_power_on:
        // The flag outweighs relative presses that come after it too, until take_seek() clears it.
        seek_asked_ = seek_to_power_on_ = true;
        seek_by_ps_ = 0;
        break;
    case HostKey::slower:
        change_speed(std::max(slowest_step, speed_step_ - 1));
        break;
    case HostKey::faster:
        change_speed(std::min(fastest_step, speed_step_ + 1));
        break;
    case HostKey::normal_speed:
        change_speed(0);
        break;
    case HostKey::step_refresh:
        step_asked_ = Step::refresh;
        break;
    case HostKey::step_picture:
        step_asked_ = Step::picture;
        break;
    }
}

void WindowControls::change_speed(int step) {
    speed_step_ = step;
    // There may be no clock yet; set_clock() then gives it the speed chosen here.
    if (clock_ != nullptr) clock_->set_speed(speed());
    if (parts_.set_speed) parts_.set_speed(speed());
    say_in_title("speed " + speed_text(step) + (step == 0 ? "" : " (Ctrl+Shift+Up for 1x)"));
}

// Two branches, because a shift by a negative count is undefined: step -3 gives 1.0 / 8 = 0.125.
double WindowControls::speed() const { return speed_step_ >= 0 ? 1 << speed_step_ : 1.0 / (1 << -speed_step_); }

// Each run of the timeline has a new clock, so the speed is handed on here and outlives a seek.
void WindowControls::set_clock(RunClock* clock) {
    clock_ = clock;
    if (clock_ != nullptr) clock_->set_speed(speed());
}

// Hands a seek over once and forgets it. The target stops at power-on, so 5 s back from 3 s gives
// 0, but has no upper bound: it may lie past the program's end.
std::optional<int64_t> WindowControls::take_seek(int64_t now_ps) {
    if (!seek_asked_) return std::nullopt;
    const int64_t target_ps = seek_to_power_on_ ? 0 : std::max<int64_t>(0, now_ps + seek_by_ps_);
    seek_asked_ = seek_to_power_on_ = false;
    seek_by_ps_ = 0;
    return target_ps;
}

void WindowControls::seeking(int64_t target_ps) {
    char text[96];
    std::snprintf(text, sizeof text, "Korvax - seeking to %.3f s...", seconds_of(target_ps));
    seeking_title_ = text;
    update_title();
}

void WindowControls::landed() {
    seeking_title_.clear();
    // This only asks for the pause; the next tend() that finds the clock paced takes it.
    if (paused_at_seek_) pause_asked_ = true;  // a seek made while paused lands paused
    paused_at_seek_ = false;
    update_title();
}

// A step ends at the next refresh, or at the next picture that differs (a page flip, new pixels), a second at most.
void WindowControls::frame_shown(const pc::Frame& frame) {
    if (stepping_ == Step::none) return;
    // The start address is compared as well as the revision, so that a change of either counts as
    // a new picture.
    const bool moved = frame.revision != step_from_revision_ || frame.start_address != step_from_start_;
    if (stepping_ == Step::refresh || moved || frame.time_ps >= step_until_ps_) {
        stepping_ = Step::none;
        pause_asked_ = true;
        // The pause is taken at the clock's next wait, right after this frame.
        if (clock_ != nullptr) clock_->turn_soon();
    }
}

// Notes the picture on show as the one to differ from, so it must run before the PC goes on. The
// time limit is in emulated time and so does not depend on the speed.
void WindowControls::start_step(pc::Pc& pc) {
    stepping_ = step_asked_;
    step_asked_ = Step::none;
    step_until_ps_ = pc.now_ps() + picture_step_most_ps;
    const pc::Frame& last = pc.last_frame();
    step_from_revision_ = last.revision;
    step_from_start_ = last.start_address;
}

void WindowControls::tend(pc::Pc& pc) {
    if (screenshot_asked_) save_screenshot();
    // Nothing holds while a seek runs unseen to its moment.
    if (pause_asked_ && (clock_ == nullptr || !clock_->unpaced())) hold_while_paused(pc);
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
    set_paused_title(pc);
    parts_.window.set_step_keys(true);
    // The pause key, a closed window or a requested stop ends the hold here; a seek or a step
    // breaks out below. The wait is bounded so that a passing message leaves the title even when
    // no event comes.
    while (pause_asked_ && !parts_.window.closed() && run_stop::requested() == 0) {
        update_title();
        parts_.window.wait_events(Clock::now() + std::chrono::milliseconds(250));
        if (screenshot_asked_) save_screenshot();
        if (seek_asked_) {
            // The seek stays asked, for take_seek() to pick up after tend() returns; this flag
            // makes landed() pause again at the target.
            paused_at_seek_ = true;
            break;
        }
        if (step_asked_ != Step::none) break;
    }
    parts_.window.set_step_keys(false);
    // A seek or step leaves the loop with the pause still asked, and the next turn would hold
    // again before the PC had moved.
    pause_asked_ = false;
    paused_title_.clear();
    if (clock_ != nullptr) clock_->held_for(Clock::now() - from);
    if (step_asked_ != Step::none) start_step(pc);
    parts_.device.pause(false);
}

void WindowControls::set_paused_title(pc::Pc& pc) {
    char title[128];
    std::snprintf(title, sizeof title, "Korvax - paused at %.3f s: Pause goes on, . steps a refresh, Shift+. a picture",
                  seconds_of(pc.now_ps()));
    paused_title_ = title;
}

void WindowControls::save_screenshot() {
    screenshot_asked_ = false;
    // An empty path means that no picture was saved.
    const std::filesystem::path file = parts_.outputs.screenshot();
    say_in_title(file.empty() ? "no screenshot saved" : "saved " + file.filename().string());
}

void WindowControls::say_in_title(const std::string& text) {
    passing_ = text;
    passing_until_ = Clock::now() + passing_for;
    update_title();
}

void WindowControls::update_title() {
    // Expiry is noticed only when this runs, which tend() sees to at every turn.
    if (!passing_.empty() && Clock::now() >= passing_until_) passing_.clear();
    std::string recordings;
    if (!recording_.empty()) recordings = "recording " + recording_ + " (F9 stops)";
    if (!sound_recording_.empty()) {
        // With both under way the two join into one phrase: "recording a (F9 stops), the sound
        // into b (Ctrl+F6 stops)".
        recordings += (recordings.empty() ? "recording " : ", ") + std::string("the sound into ") + sound_recording_ +
                      " (Ctrl+F6 stops)";
    }
    // The first that applies wins: a seek hides everything else, and a passing message covers the
    // paused title until it expires.
    const std::string title = !seeking_title_.empty()  ? seeking_title_
                              : !passing_.empty()      ? "Korvax - " + passing_
                              : !paused_title_.empty() ? paused_title_
                              : !recordings.empty()    ? "Korvax - " + recordings
                                                       : base_title_;
    // Turns come many times a second, so the window is called only when the text has changed.
    if (title == shown_title_) return;
    parts_.window.set_title(title);
    shown_title_ = title;
}

// At most a line a second, as soon as the device has run short.
void WindowControls::report_underruns() {
    const uint64_t underruns = parts_.device.underruns();
    // The count is a running total, so underruns inside the quiet second are not lost: after a
    // line saying 3, a rise to 7 is told by the next line once the second is over.
    if (underruns == underruns_said_ || Clock::now() - underrun_said_at_ < underrun_lines_apart) return;
    std::fprintf(parts_.err, "korvax: audio: the device ran out of sound to play (%" PRIu64 " underrun%s so far)\n",
                 underruns, underruns == 1 ? "" : "s");
    underruns_said_ = underruns;
    underrun_said_at_ = Clock::now();
}

}  // namespace host
