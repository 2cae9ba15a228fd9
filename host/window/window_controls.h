#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "host/base/options.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"

namespace host {

class XrayView;

// What the host's keys do in the window, and what its title says: Pause
// holds the whole PC still, F12 saves what is shown into the captures
// folder, Ctrl+-, Ctrl+= and Ctrl+M set the level of the host's mix. The
// host calls tend() wherever the program gives it a turn (every frame, every
// wait): the keys take effect there.
class WindowControls {
public:
    struct Parts {
        SdlWindow& window;
        SdlAudio& device;
        std::function<void(uint32_t percent)> set_volume;  // of the host's mix
        pc::RealTimeClock& clock;
        std::FILE* err;
    };

    WindowControls(const Parts& parts, const HostOptions& options, std::filesystem::path captures);

    void press(HostKey key);
    void tend(pc::Pc& pc);
    // The title when nothing else is said: "Korvax", or what the window shows after the run.
    void set_base_title(std::string title);
    // The file being recorded into, said in the title while it lasts; empty when none is.
    void set_recording(std::string file);
    // The same for a recording of the sound alone.
    void set_sound_recording(std::string file);
    // The x-ray whose panel F12 saves beside the picture; null while it is off.
    void set_view(XrayView* view) { view_ = view; }
    // False when a screenshot could not be saved: the run ends as a failed output.
    bool complete() const { return !screenshot_failed_; }

private:
    using Clock = std::chrono::steady_clock;

    void hold_while_paused(pc::Pc& pc);
    void save_screenshot(pc::Pc& pc);
    void say_in_title(const std::string& text);
    void update_title();
    void report_underruns();

    Parts parts_;
    XrayView* view_ = nullptr;
    Scaling scaling_;
    Aspect aspect_;
    std::filesystem::path captures_;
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
    bool said_captures_ = false;
    bool screenshot_failed_ = false;
    uint64_t underruns_said_ = 0;
    Clock::time_point underrun_said_at_{};
};

}  // namespace host
