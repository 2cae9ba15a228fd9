#include "web/page_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_mix.h"
#include "host/audio/level_meter.h"
#include "host/base/picture_shape.h"
#include "host/base/run_program.h"
#include "host/base/setup_answers.h"
#include "host/capture/frame_capture.h"
#include "host/xray/xray_view.h"
#include "web/page_imports.h"

namespace web {

namespace {
// Where the page puts the data files it fetched: the DOS current directory.
constexpr const char* dos_directory = "/dos";

// What the canvas shows: a copy of the last picture drawn, so that only the
// rows that changed since are handed to the page.
class PageCanvas {
public:
    // Draws the frame unless the canvas shows it already.
    void show(const pc::Frame& frame, bool wide) {
        if (frame.revision == shown_revision_ && frame.width == width_ && frame.height == height_ && wide == wide_) {
            return;
        }
        draw(frame, wide);
    }
    // Draws it whatever the canvas shows (a picture made outside the retraces has no revision).
    void draw(const pc::Frame& frame, bool wide);

private:
    uint64_t shown_revision_ = ~uint64_t{0};
    int width_ = 0;
    int height_ = 0;
    bool wide_ = false;
    std::vector<uint8_t> rgb_;
};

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

// The page's side of the PC: frames onto the canvas, the host's 48 kHz
// mix to the page's audio, the console's copy to the page; the dialog's
// answers of the address typed first. Headless, the console's input ends
// after them, as a headless run's standard input does; in real time the
// keys typed in the page answer the rest.
class PageHostLink final : public pc::HostLink {
public:
    PageHostLink(bool headless, std::string setup_answers)
        : headless_(headless), answers_(std::move(setup_answers)), audio_({}, stderr) {
        audio_.set_player([this](std::span<const int16_t> frames) {
            korvax_page_audio(frames.data(), static_cast<int>(frames.size() / 2),
                              static_cast<double>(audio_.clipped_samples()));
        });
        if (!headless_) audio_.skip_leading_silence();
    }

    void console_write(std::string_view text) override {
        korvax_page_console(text.data(), static_cast<int>(text.size()));
    }
    int console_read() override {
        if (const auto answer = answers_.next()) {
            const char byte = static_cast<char>(*answer);
            korvax_page_answered(&byte, 1);
            return *answer;
        }
        return headless_ ? -1 : pc::console_nothing_yet;
    }
    void console_typed(std::string_view line) override {
        korvax_page_answered(line.data(), static_cast<int>(line.size()));
    }
    void diagnostic(std::string_view line) override {
        korvax_page_diagnostic(line.data(), static_cast<int>(line.size()));
    }
    bool wants_frames() const override { return true; }
    bool wants_pixel_hashes() const override { return headless_; }
    void frame(const pc::Frame& frame) override;
    bool wants_audio() const override { return true; }
    void audio(const pc::AudioBlock& block) override { audio_.add(block); }
    void play_until(int64_t until_ps) override { audio_.play_until(until_ps); }

    // The page's controls, taken in the program's waits.
    void tend(pc::Pc& pc);
    // The sources have ended: the rest of the mix goes to the page.
    void finish() { audio_.finish(); }
    // Shows what the PC shows now, with the x-ray's panel when it is on.
    void show(const pc::Frame& frame) {
        if (xray_) {
            canvas_.show(xray_->compose(frame), true);
        } else {
            canvas_.show(frame, false);
        }
    }
    void draw(const pc::Frame& frame) {
        if (xray_) {
            canvas_.draw(xray_->compose(frame), true);
        } else {
            canvas_.draw(frame, false);
        }
    }

private:
    void set_xray(pc::Pc& pc, bool on);
    void save_screenshot(pc::Pc& pc);

    bool headless_;
    host::TypedAnswers answers_;
    PageCanvas canvas_;
    host::LevelMeter meter_;
    std::unique_ptr<host::XrayView> xray_;
    host::ShownPicture screenshot_{host::Aspect::four_by_three, host::Scaling::sharp};
    int volume_percent_ = 100;
    host::AudioMix audio_;
};

void PageHostLink::frame(const pc::Frame& f) {
    if (!headless_) {
        if (xray_) xray_->refresh();
        show(f);
        return;
    }
    // Headless, the canvas is drawn only when the page gets its turn; every frame is told.
    const std::string line = host::frame_log_line(f);
    korvax_page_frame_line(line.data(), static_cast<int>(line.size()));
}

// In the program's waits, never inside a frame: the x-ray view may go.
void PageHostLink::tend(pc::Pc& pc) {
    const int volume = std::clamp(korvax_page_volume(), 0, 100);
    if (volume != volume_percent_) {
        volume_percent_ = volume;
        audio_.set_volume(static_cast<uint32_t>(volume));
    }
    const bool xray = korvax_page_xray() != 0;
    if (xray != (xray_ != nullptr)) set_xray(pc, xray);
    if (korvax_page_take_screenshot() != 0) save_screenshot(pc);
}

void PageHostLink::set_xray(pc::Pc& pc, bool on) {
    xray_ = on ? std::make_unique<host::XrayView>(pc, &meter_) : nullptr;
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

// The virtual clock of a headless run, handing the page its turn every few
// milliseconds of the page's own time, so that the page stays alive while
// the run goes as fast as it can. Emulated time is not touched by that.
class PageVirtualClock final : public pc::Clock {
public:
    explicit PageVirtualClock(std::function<void()> before_yield) : before_yield_(std::move(before_yield)) {}

    int64_t now_ps() override { return clock_.now_ps(); }
    void wait_until(int64_t target_ps) override {
        clock_.wait_until(target_ps);
        const double now_ms = emscripten_get_now();
        if (now_ms - last_yield_ms_ < slice_ms) return;
        before_yield_();
        korvax_page_sleep(0);
        last_yield_ms_ = emscripten_get_now();
    }

private:
    static constexpr double slice_ms = 25;

    pc::VirtualClock clock_;
    std::function<void()> before_yield_;
    double last_yield_ms_ = 0;
};

// Sleeps in the page until the deadline or until the page wakes the program (a key, a control).
void page_wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    korvax_page_sleep(std::max(0.0, std::chrono::duration<double, std::milli>(left).count()));
}

// The keys typed in the page since the last look, onto the PC's keyboard.
void take_page_keys(pc::Pc& pc) {
    for (int key = korvax_page_next_key(); key >= 0; key = korvax_page_next_key()) {
        pc.press_key(static_cast<uint16_t>(key));
    }
}

void send_shot(int index, const pc::Frame& frame) {
    korvax_page_shot(index, frame.rgb.data(), frame.width, frame.height);
}
}  // namespace

void run_page(const PageOptions& page, const pc::Program& program, std::FILE* err,
              const std::function<void(int status)>& ended) {
    host::HostOptions options = page.host;
    options.directory = dos_directory;
    const bool headless = options.headless;
    PageHostLink link(headless, page.setup_answers);
    pc::Pc* running = nullptr;
    PageVirtualClock virtual_clock([&] {
        if (running != nullptr) link.show(running->last_frame());
    });
    pc::RealTimeClock* real_time = nullptr;
    // Nothing of the PC moves while the page holds it: the clock is told the time it stood still.
    const auto hold_while_paused = [&](pc::Pc& pc) {
        const auto from = std::chrono::steady_clock::now();
        while (korvax_page_paused() != 0) {
            korvax_page_sleep(250);
            link.tend(pc);
        }
        real_time->held_for(std::chrono::steady_clock::now() - from);
    };
    // The PC may run a refresh ahead of the page before it sleeps, as the window's does: a sleep or so per
    // frame rather than one every few milliseconds, well inside the worklet's lead. Keys wake it at once.
    constexpr int64_t clock_lead_ps = 16 * pc::ps_per_ms;
    pc::RealTimeClock real_clock(
        [&](std::chrono::steady_clock::time_point deadline) {
            page_wait(deadline);
            if (running == nullptr) return;
            link.tend(*running);
            if (korvax_page_paused() != 0) hold_while_paused(*running);
            take_page_keys(*running);
        },
        clock_lead_ps);
    real_time = &real_clock;
    pc::Pc pc(host::machine_settings(options), headless ? static_cast<pc::Clock&>(virtual_clock) : real_clock, link);
    running = &pc;
    // The key script and the shots are a headless run's: in real time the page has said it leaves them out.
    if (headless) {
        for (const host::ScriptedKey& key : options.keys) pc.type_key_at(key.at_ps, key.key_word);
    }
    const std::vector<int64_t> shots_ps = headless ? page.shots_ps : std::vector<int64_t>{};
    std::vector<bool> shot_taken(shots_ps.size(), false);
    for (size_t i = 0; i < shots_ps.size(); ++i) {
        pc.at(shots_ps[i], [&, i] {
            shot_taken[i] = true;
            const pc::Frame& shown = pc.last_frame();
            send_shot(static_cast<int>(i), shown.rgb.empty() ? pc.picture() : shown);
        });
    }

    const int status = host::run_program(pc, program, err);
    // The screen stays as the program left it, as the PC's did: later shots show that picture.
    const pc::Frame last = pc.picture();
    for (size_t i = 0; i < shot_taken.size(); ++i) {
        if (!shot_taken[i]) send_shot(static_cast<int>(i), last);
    }
    link.draw(last);
    pc.finish_audio();
    link.finish();
    ended(status);
    if (headless) return;
    for (;;) {
        korvax_page_sleep(1000);
        link.tend(pc);
    }
}

}  // namespace web
