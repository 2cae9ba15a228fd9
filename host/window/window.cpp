#include "host/window/window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "common/output_file.h"
#include "host/audio/audio_mix.h"
#include "host/audio/mixing_thread.h"
#include "host/base/captures.h"
#include "host/base/exit_status.h"
#include "host/base/run_hints.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/setup_answers.h"
#include "host/capture/frame_capture.h"
#include "host/video/video_window.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_controls.h"
#include "host/xray/xray_view.h"
#include "pc/core/fault.h"
#include "pc/host_face.h"

namespace host {

namespace {
constexpr const char* title = "Korvax";
constexpr const char* ended_title = "Korvax - the program has ended: press a key or close the window";

// The window host's side of the PC: console text to the terminal, the
// terminal's input read without blocking the window, frames to the window.
class WindowHostLink final : public pc::HostLink {
public:
    WindowHostLink(SdlWindow& window, FrameCapture* capture, WindowVideo& video, AudioMix& audio, MixingThread& mixing,
                   std::string answers, std::FILE* out, std::FILE* err)
        : window_(window),
          capture_(capture),
          video_(video),
          mixing_(mixing),
          wants_audio_(audio.wanted()),
          answers_(std::move(answers)),
          out_(out, "standard output"),
          err_(err) {}

    void console_write(std::string_view text) override {
        out_.write(text);
        out_.flush();
        hints_.console_text(text);
    }
    const RunHints& hints() const { return hints_; }
    // False, said on the error stream, when some of the console's text could not be written.
    bool finish_output() { return out_.finish(err_); }

    // --setup's answers, then a byte the terminal has ready; once its input has ended, only the window's keys answer.
    int console_read() override {
        if (window_.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
        run_stop::end_run_if_asked();
        if (const auto answer = answers_.next()) return *answer;
        if (input_ended_) return pc::console_nothing_yet;
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) return pc::console_nothing_yet;
        if ((ready.revents & (POLLIN | POLLHUP)) == 0) {
            input_ended_ = true;
            return pc::console_nothing_yet;
        }
        unsigned char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1) {
            input_ended_ = true;
            return pc::console_nothing_yet;
        }
        return byte;
    }

    void diagnostic(std::string_view line) override {
        std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    bool wants_frames() const override { return true; }
    bool wants_pixel_hashes() const override { return capture_ != nullptr; }
    // The window last: taking its events may turn the x-ray off.
    void frame(const pc::Frame& frame) override {
        if (xray_ != nullptr) {
            xray_->refresh();
            window_.update_panel(xray_->panel_rgb(), XrayView::panel_width, XrayView::panel_height);
        }
        if (capture_ != nullptr) capture_->frame(frame);
        video_.frame(frame);
        window_.show(frame);
        if (tend_) tend_();
    }
    // What the host does at every frame besides showing it (host keys, the title).
    void set_tend(std::function<void()> tend) { tend_ = std::move(tend); }
    bool wants_audio() const override { return wants_audio_ || xray_ != nullptr; }
    void audio(const pc::AudioBlock& block) override { mixing_.add(block); }
    void play_until(int64_t until_ps) override { mixing_.play_until(until_ps); }
    void set_xray(XrayView* xray) { xray_ = xray; }

private:
    SdlWindow& window_;
    XrayView* xray_ = nullptr;
    FrameCapture* capture_;
    WindowVideo& video_;
    MixingThread& mixing_;
    bool wants_audio_;
    TypedAnswers answers_;
    common::OutputStream out_;
    std::FILE* err_;
    bool input_ended_ = false;
    std::function<void()> tend_;
    RunHints hints_;
};
void report_audio(const SdlAudio& device, std::FILE* err) {
    if (!device.is_open()) {
        std::fprintf(err, "korvax: audio: no device\n");
        return;
    }
    const SdlAudio::Stats s = device.stats();
    const double ms_per_frame = 1000.0 / AudioMixer::rate_hz;
    std::fprintf(err,
                 "korvax: audio: %llu frames played at %u Hz, %llu underruns (%llu frames of silence), %llu frames "
                 "dropped; %.1f ms behind when the ring holds its lead, held %.1f to %.1f ms (%.1f ms on average); the "
                 "device's clock ran at %.4f times the machine's\n",
                 static_cast<unsigned long long>(s.frames_played), AudioMixer::rate_hz,
                 static_cast<unsigned long long>(s.underruns), static_cast<unsigned long long>(s.frames_missing),
                 static_cast<unsigned long long>(s.frames_dropped), device.latency_ms(), s.least_held * ms_per_frame,
                 s.most_held * ms_per_frame, s.mean_held * ms_per_frame, s.clock_ratio);
}
}  // namespace

int run_window(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err) {
    SdlWindow window;
    std::string error;
    if (!window.open(title, WindowLook{options.fullscreen, options.window_scale, options.scaling}, error)) {
        std::fprintf(err, "korvax: no display to open a window on (%s); run it with --headless instead.\n",
                     error.c_str());
        return status_no_display;
    }
    FrameCapture capture(capture_options(options), err);
    LevelMeter meter;
    AudioMix audio(options.wav_file, err);
    audio.skip_leading_silence();
    SdlAudio device;
    std::string audio_error;
    if (device.open(AudioMixer::rate_hz, audio_error)) {
        audio.set_player([&device](std::span<const int16_t> frames) { device.push(frames); });
    } else {
        std::fprintf(err, "korvax: no audio device (%s); the run goes on without sound.\n", audio_error.c_str());
    }
    MixingThread mixing(audio);
    std::function<void()> tend;
    // The PC may run a refresh ahead of the host before it sleeps: a sleep or so per frame, not one per
    // millisecond, and well inside the audio ring's lead.
    constexpr int64_t clock_lead_ps = 16 * pc::ps_per_ms;
    pc::RealTimeClock clock(
        [&](std::chrono::steady_clock::time_point deadline) {
            window.wait_events(deadline);
            if (window.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
            run_stop::end_run_if_asked();
            if (tend) tend();
        },
        clock_lead_ps);
    WindowControls controls({window, device, [&mixing](uint32_t percent) { mixing.set_volume(percent); }, clock, err},
                            options, captures_folder());
    WindowVideo video(
        options, captures_folder(), [&controls](const std::string& recording) { controls.set_recording(recording); },
        err);
    // The mix runs on a thread of its own: the recordings take its sound there.
    audio.set_listener([&video](uint64_t first, std::span<const int16_t> stereo) { video.sound(first, stereo); });
    WindowHostLink link(window, options.capture.any() ? &capture : nullptr, video, audio, mixing, options.setup_answers,
                        out, err);
    pc::Pc pc(machine_settings(options), clock, link);
    tend = [&controls, &pc] { controls.tend(pc); };
    link.set_tend(tend);
    window.set_key_sink([&pc](uint16_t key_word) { pc.press_key(key_word); });
    if (!video.start_at_power_on(pc)) return status_output_failed;
    std::unique_ptr<XrayView> xray;
    const auto show_xray = [&](bool on) {
        if (on == (xray != nullptr)) return;
        xray = on ? std::make_unique<XrayView>(pc, &meter) : nullptr;
        mixing.set_meter(on ? &meter : nullptr);
        link.set_xray(xray.get());
        capture.set_view(xray.get());
        video.set_view(xray.get());
        controls.set_view(xray.get());
        if (on) {
            window.update_panel(xray->panel_rgb(), XrayView::panel_width, XrayView::panel_height);
        }
        window.set_panel_shown(on);
    };
    bool running = true;  // a recording starts only while the program runs
    window.set_host_key_sink([&](HostKey key) {
        if (key == HostKey::xray) {
            show_xray(xray == nullptr);
        } else if (key == HostKey::record) {
            if (running) video.toggle(pc);
        } else {
            controls.press(key);
        }
    });
    show_xray(options.xray);
    capture.schedule(pc);

    int status = run_program(pc, program, err);
    running = false;
    const uint64_t keys_at_end = window.keys_typed();
    capture.finish(pc);
    pc.finish_audio();
    mixing.finish();
    status = video.finish(pc.now_ps(), status);
    device.finish();
    if (options.audio_stats) report_audio(device, err);
    const bool outputs_complete = link.finish_output() && capture.complete() && audio.complete() && controls.complete();
    link.hints().report(pc, err);

    // The screen stays as the program left it, as the PC's did, until the user is done with it;
    // the test card has had its key.
    if (!window.closed() && run_stop::requested() == 0 && !options.test_picture) {
        controls.set_base_title(ended_title);
        window.show(pc.picture());
        while (!window.closed() && run_stop::requested() == 0 && window.keys_typed() == keys_at_end) {
            window.wait_events(std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
            controls.tend(pc);
        }
    }
    if (const int stop = run_stop::requested(); stop != 0) status = stop;
    return outputs_complete ? status : status_output_failed;
}

}  // namespace host
