#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "host/base/options.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_outputs.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"

namespace host {

// What the host's keys do in the window, and what its title says: Pause
// holds the whole PC still, F12 has the outputs save what is shown into the
// captures folder, Ctrl+-, Ctrl+= and Ctrl+M set the level of the host's
// mix. The host calls tend() at the turns its clock gives it (its waits, and
// every few milliseconds while the PC is behind): the keys take effect
// there, never while a frame is on its way.
class WindowControls {
public:
    struct Parts {
        SdlWindow& window;
        SdlAudio& device;
        std::function<void(uint32_t percent)> set_volume;  // of the host's mix
        pc::RealTimeClock& clock;
        WindowOutputs& outputs;  // F12's
        std::FILE* err;
    };

    WindowControls(const Parts& parts, const HostOptions& options);

    void press(HostKey key);
    void tend(pc::Pc& pc);
    // The title when nothing else is said: "Korvax", or what the window shows after the run.
    void set_base_title(std::string title);
    // The file being recorded into, said in the title while it lasts; empty when none is.
    void set_recording(std::string file);
    // The same for a recording of the sound alone.
    void set_sound_recording(std::string file);

private:
    using Clock = std::chrono::steady_clock;

    void hold_while_paused(pc::Pc& pc);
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
    uint64_t underruns_said_ = 0;
    Clock::time_point underrun_said_at_{};
};

}  // namespace host
