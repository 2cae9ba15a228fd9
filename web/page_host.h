#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "host/audio_mixer.h"
#include "pc/core/clock.h"
#include "pc/core/host_link.h"

namespace pc {
class Pc;
}

namespace web {

// The page's side of the PC: frames onto the canvas, the host's 48 kHz
// mix to the page's audio, the console's copy to the page; the dialog's
// answers of the address typed first. Headless, the console's input ends
// after them, as a headless run's standard input does; in real time the
// keys typed into the canvas answer the rest.
class PageHostLink final : public pc::HostLink {
public:
    PageHostLink(bool headless, std::string setup_answers);

    void console_write(std::string_view text) override;
    int console_read() override;
    void diagnostic(std::string_view line) override;
    bool wants_frames() const override { return true; }
    void frame(const pc::Frame& frame) override;
    bool wants_audio() const override { return true; }
    void audio(const pc::AudioBlock& block) override { mixer_.add(block); }
    void audio_until(int64_t until_ps) override { mixer_.mix_until(until_ps); }

    // The sources have ended: the rest of the mix goes to the page.
    void finish() { mixer_.finish(); }
    // Draws the frame unless the canvas shows it already.
    void show(const pc::Frame& frame);
    // Draws it whatever the canvas shows (a picture made outside the retraces has no revision).
    void draw(const pc::Frame& frame);

private:
    bool headless_;
    std::string answers_;
    size_t answered_ = 0;
    uint64_t shown_revision_ = ~uint64_t{0};
    int shown_width_ = 0;
    int shown_height_ = 0;
    host::AudioMixer mixer_;
};

// The virtual clock of a headless run, handing the page its turn every few
// milliseconds of the page's own time, so that the page stays alive while
// the run goes as fast as it can. Emulated time is not touched by that.
class PageVirtualClock final : public pc::Clock {
public:
    explicit PageVirtualClock(std::function<void()> before_yield) : before_yield_(std::move(before_yield)) {}

    int64_t now_ps() override { return clock_.now_ps(); }
    void wait_until(int64_t target_ps) override;

private:
    static constexpr double slice_ms = 25;

    pc::VirtualClock clock_;
    std::function<void()> before_yield_;
    double last_yield_ms_ = 0;
};

// Sleeps in the page until the deadline or until a key is typed into the canvas.
void page_wait(std::chrono::steady_clock::time_point deadline);
// The keys typed into the canvas since the last look, onto the PC's keyboard.
void take_page_keys(pc::Pc& pc);

}  // namespace web
