#include "host/window/window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "common/output_file.h"
#include "host/audio/audio_mix.h"
#include "host/audio/mixing_thread.h"
#include "host/base/exit_status.h"
#include "host/base/run_hints.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/setup_answers.h"
#include "host/base/terminal_copy.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_controls.h"
#include "host/window/window_outputs.h"
#include "pc/core/fault.h"
#include "pc/host_face.h"

namespace host {

namespace {
constexpr const char* title = "Korvax";
constexpr const char* ended_title = "Korvax - the program has ended: press a key or close the window";

// The host's turns come from its clock, in each sleep and at least this often
// of the host's time between them, so that the window answers its keys and
// its close while the PC is behind.
constexpr auto turn_every = std::chrono::milliseconds(10);

// The window host's side of the PC: console text to the terminal, the
// terminal's input read without blocking the window, frames to the outputs
// and the window. Nothing here takes the window's events: the clock's turns do.
class WindowHostLink final : public pc::HostLink {
public:
    WindowHostLink(SdlWindow& window, WindowOutputs& outputs, AudioMix& audio, MixingThread& mixing,
                   std::string answers, std::FILE* out, std::FILE* err)
        : window_(window),
          outputs_(outputs),
          mixing_(mixing),
          wants_audio_(audio.wanted()),
          answers_(std::move(answers)),
          out_(out, "standard output"),
          err_(err),
          input_echoed_(echoes_answers() && ::isatty(STDIN_FILENO) != 1) {}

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
        if (const auto answer = answers_.next()) {
            echo_byte(*answer);
            return *answer;
        }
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
        if (input_echoed_) echo_byte(byte);
        return byte;
    }
    // Typed in the window, or answered by --setup or a pipe: the terminal did not show it.
    void console_echo(std::string_view text) override { echo(text); }

    void diagnostic(std::string_view line) override {
        std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    bool wants_frames() const override { return true; }
    bool wants_pixel_hashes() const override { return outputs_.wants_pixel_hashes(); }
    void frame(const pc::Frame& frame) override {
        outputs_.frame(frame);
        window_.show(frame);
    }
    bool wants_audio() const override { return wants_audio_ || outputs_.xray_shown(); }
    void audio(const pc::AudioBlock& block) override { mixing_.add(block); }
    void play_until(int64_t until_ps) override { mixing_.play_until(until_ps); }

private:
    SdlWindow& window_;
    WindowOutputs& outputs_;
    MixingThread& mixing_;
    bool wants_audio_;
    TypedAnswers answers_;
    common::OutputStream out_;
    void echo(std::string_view text) {
        if (!echoes_answers()) return;
        out_.write(text);
        out_.flush();
    }
    void echo_byte(int byte) {
        const char c = static_cast<char>(byte);
        echo(std::string_view(&c, 1));
    }

    std::FILE* err_;
    bool input_echoed_;  // standard input is no terminal, which would have echoed it
    bool input_ended_ = false;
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
    if (options.window_scale > window.scale()) {
        const WindowRect usable = window.usable_area();
        std::fprintf(err,
                     "korvax: a window %d times 320 x 240 does not fit the screen's usable %d x %d: it opens %d "
                     "times as large (%d x %d)\n",
                     options.window_scale, usable.w, usable.h, window.scale(), window.scale() * window_base_width,
                     window.scale() * window_base_height);
    }
    WindowControls* titles = nullptr;  // the controls, once they are made: the title says what records
    WindowOutputs outputs(options, window,
                          {[&titles](const std::string& recording) { titles->set_recording(recording); },
                           [&titles](const std::string& file) { titles->set_sound_recording(file); }},
                          err);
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
    // The host's turn: its keys, F12, the pause and the title, never inside a frame.
    pc::RealTimeClock clock(
        [&](std::chrono::steady_clock::time_point deadline) {
            window.wait_events(deadline);
            if (window.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
            run_stop::end_run_if_asked();
            if (tend) tend();
        },
        clock_lead_ps);
    clock.set_turn_every(turn_every);
    WindowControls controls(
        {window, device, [&mixing](uint32_t percent) { mixing.set_volume(percent); }, clock, outputs, err}, options);
    titles = &controls;
    // The mix runs on a thread of its own: the recordings take its sound there.
    audio.set_listener([&outputs](uint64_t first, std::span<const int16_t> stereo) { outputs.sound(first, stereo); });
    WindowHostLink link(window, outputs, audio, mixing, options.setup_answers, out, err);
    pc::Pc pc(machine_settings(options), clock, link);
    // The x-ray watches the PC: it is put away before the PC goes, however the run ends.
    struct XrayPutAway {
        WindowOutputs& outputs;
        ~XrayPutAway() { outputs.show_xray(false); }
    } xray_put_away{outputs};
    tend = [&controls, &outputs, &pc] {
        controls.tend(pc);
        outputs.collect();
    };
    window.set_key_sink([&pc](uint16_t key_word) { pc.press_key(key_word); });
    bool running = true;  // a recording starts only while the program runs
    window.set_host_key_sink([&](HostKey key) {
        if (key == HostKey::xray) {
            outputs.show_xray(!outputs.xray_shown());
        } else if (key == HostKey::record) {
            if (running) outputs.toggle_recording();
        } else if (key == HostKey::record_sound) {
            if (running) outputs.toggle_sound_recording();
        } else if (key == HostKey::quit) {
            window.close();
        } else {
            controls.press(key);
        }
    });
    if (!outputs.start(pc, mixing)) return status_output_failed;

    int status = run_program(pc, program, err);
    running = false;
    const uint64_t keys_at_end = window.keys_typed();
    outputs.finish_pictures();
    pc.finish_audio();
    mixing.finish();
    status = outputs.finish_recordings(pc.now_ps(), status);
    device.finish();
    if (options.audio_stats) report_audio(device, err);
    const bool outputs_complete = link.finish_output() && outputs.complete() && audio.complete();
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
