#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "host/base/options.h"
#include "host/base/run_clock.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_outputs.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"

namespace host {

// What the host's keys do in the window, and what its title says: Pause
// holds the whole PC still, and while it is held . steps a refresh and
// Shift+. to the next picture; F12 has the outputs save what is shown into
// the captures folder; Ctrl+-, Ctrl+= and Ctrl+M set the level of the host's
// mix; the Ctrl+arrows and Ctrl+Home ask for seeks and speeds. The host calls
// tend() at the turns its clock gives it (its waits, and every few
// milliseconds while the PC is behind): the keys take effect there, never
// while a frame is on its way.
class WindowControls {
public:
    struct Parts {
        SdlWindow& window;
        SdlAudio& device;
        std::function<void(uint32_t percent)> set_volume;  // of the host's mix
        std::function<void(double speed)> set_speed;       // of what is heard
        WindowOutputs& outputs;                            // F12's
        std::FILE* err;
    };

    WindowControls(const Parts& parts, const HostOptions& options);

    void press(HostKey key);
    void tend(pc::Pc& pc);
    // The clock of the run under way, which pauses, speeds and steps go to.
    void set_clock(RunClock* clock);
    // Every frame the window shows, for the steps.
    void frame_shown(const pc::Frame& frame);
    // The moment a seek asked for goes to, from a run now at now_ps, and the seek is taken; none asked: nullopt.
    std::optional<int64_t> take_seek(int64_t now_ps);
    // A seek is under way to that time, and has landed: the title says so meanwhile.
    void seeking(int64_t target_ps);
    void landed();
    double speed() const;
    // The title when nothing else is said: "Korvax", or what the window shows after the run.
    void set_base_title(std::string title);
    // The file being recorded into, said in the title while it lasts; empty when none is.
    void set_recording(std::string file);
    // The same for a recording of the sound alone.
    void set_sound_recording(std::string file);

private:
    using Clock = std::chrono::steady_clock;

    void hold_while_paused(pc::Pc& pc);
    void set_paused_title(pc::Pc& pc);
    void start_step(pc::Pc& pc);
    void change_speed(int step);
    void save_screenshot();
    void say_in_title(const std::string& text);
    void update_title();
    void report_underruns();

    Parts parts_;
    std::string base_title_ = "Korvax";
    std::string paused_title_;  // empty while the PC runs
    std::string recording_;
    std::string sound_recording_;
    std::string shown_title_;
    std::string passing_;  // said in the title for a moment
    Clock::time_point passing_until_{};
    uint32_t volume_percent_;
    bool muted_ = false;
    bool pause_asked_ = false;
    bool screenshot_asked_ = false;
    RunClock* clock_ = nullptr;
    enum class Step { none, refresh, picture };
    Step step_asked_ = Step::none;
    Step stepping_ = Step::none;
    int64_t step_until_ps_ = 0;
    uint64_t step_from_revision_ = 0;
    uint16_t step_from_start_ = 0;
    bool seek_asked_ = false;
    bool seek_to_power_on_ = false;
    int64_t seek_by_ps_ = 0;
    bool paused_at_seek_ = false;
    std::string seeking_title_;  // empty unless a seek is under way
    int speed_step_ = 0;         // the speed is 2 to this, from 1/8 to 8
    uint64_t underruns_said_ = 0;
    Clock::time_point underrun_said_at_{};
};

}  // namespace host
