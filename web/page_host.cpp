#include "web/page_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/audio/audio_mixer.h"
#include "host/base/run_program.h"
#include "host/capture/frame_capture.h"
#include "web/page_imports.h"

namespace web {

namespace {
// Where the page puts the data files it fetched: the DOS current directory.
constexpr const char* dos_directory = "/dos";

// The page's side of the PC: frames onto the canvas, the host's 48 kHz
// mix to the page's audio, the console's copy to the page; the dialog's
// answers of the address typed first. Headless, the console's input ends
// after them, as a headless run's standard input does; in real time the
// keys typed into the canvas answer the rest.
class PageHostLink final : public pc::HostLink {
public:
    PageHostLink(bool headless, std::string setup_answers)
        : headless_(headless), answers_(std::move(setup_answers)), mixer_([](std::span<const int16_t> frames) {
              korvax_page_audio(frames.data(), static_cast<int>(frames.size() / 2));
          }) {}

    void console_write(std::string_view text) override {
        korvax_page_console(text.data(), static_cast<int>(text.size()));
    }
    int console_read() override {
        if (answered_ < answers_.size()) return static_cast<unsigned char>(answers_[answered_++]);
        return headless_ ? -1 : pc::console_nothing_yet;
    }
    void diagnostic(std::string_view line) override {
        korvax_page_diagnostic(line.data(), static_cast<int>(line.size()));
    }
    bool wants_frames() const override { return true; }
    void frame(const pc::Frame& frame) override;
    bool wants_audio() const override { return true; }
    void audio(const pc::AudioBlock& block) override { mixer_.add(block); }
    void play_until(int64_t until_ps) override { mixer_.play_until(until_ps); }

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

void PageHostLink::frame(const pc::Frame& f) {
    if (!headless_) {
        show(f);
        return;
    }
    // Headless, the canvas is drawn only when the page gets its turn; every frame is told.
    const std::string line = host::frame_log_line(f);
    korvax_page_frame_line(line.data(), static_cast<int>(line.size()));
}

void PageHostLink::show(const pc::Frame& f) {
    if (f.revision == shown_revision_ && f.width == shown_width_ && f.height == shown_height_) return;
    draw(f);
}

void PageHostLink::draw(const pc::Frame& f) {
    if (f.width <= 0 || f.height <= 0 || f.rgb.empty()) return;
    shown_revision_ = f.revision;
    shown_width_ = f.width;
    shown_height_ = f.height;
    korvax_page_frame(f.rgb.data(), f.width, f.height);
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

// Sleeps in the page until the deadline or until a key is typed into the canvas.
void page_wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    korvax_page_sleep(std::max(0.0, std::chrono::duration<double, std::milli>(left).count()));
}

// The keys typed into the canvas since the last look, onto the PC's keyboard.
void take_page_keys(pc::Pc& pc) {
    for (int key = korvax_page_next_key(); key >= 0; key = korvax_page_next_key()) {
        pc.press_key(static_cast<uint16_t>(key));
    }
}

void send_shot(int index, const pc::Frame& frame) {
    korvax_page_shot(index, frame.rgb.data(), frame.width, frame.height);
}
}  // namespace

int run_page(const PageOptions& page, const pc::Program& program, std::FILE* err) {
    host::HostOptions options = page.host;
    options.directory = dos_directory;
    const bool headless = options.headless;
    PageHostLink link(headless, page.setup_answers);
    pc::Pc* running = nullptr;
    PageVirtualClock virtual_clock([&] {
        if (running != nullptr) link.show(running->last_frame());
    });
    pc::RealTimeClock real_clock([&](std::chrono::steady_clock::time_point deadline) {
        page_wait(deadline);
        if (running != nullptr) take_page_keys(*running);
    });
    pc::Pc pc(host::machine_settings(options), headless ? static_cast<pc::Clock&>(virtual_clock) : real_clock, link);
    running = &pc;
    for (const host::ScriptedKey& key : options.keys) pc.type_key_at(key.at_ps, key.key_word);
    std::vector<bool> shot_taken(page.shots_ps.size(), false);
    for (size_t i = 0; i < page.shots_ps.size(); ++i) {
        pc.at(page.shots_ps[i], [&, i] {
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
    return status;
}

}  // namespace web
