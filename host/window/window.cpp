#include "host/window/window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "common/output_file.h"
#include "host/audio/audio_mix.h"
#include "host/audio/mixing_thread.h"
#include "host/audio/speed_stretch.h"
#include "host/base/exit_status.h"
#include "host/base/run_hints.h"
#include "host/base/run_inputs.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/seconds.h"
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
        if (quiet_before_ && unseen()) return;
        out_.write(text);
        out_.flush();
        hints_.console_text(text);
    }
    const RunHints& hints() const { return hints_; }
    // False, said on the error stream, when some of the console's text could not be written.
    bool finish_output() { return out_.finish(err_); }

    // A replay's bytes, or --setup's answers, then a byte the terminal has ready; once its input has ended, only
    // the window's keys answer. What is read goes into the run's record.
    int console_read() override {
        const int c = read_byte();
        if (c != pc::console_nothing_yet && inputs_ != nullptr) inputs_->console_read(pc_->now_ps(), c);
        return c;
    }
    void set_inputs(RunInputs* inputs, const pc::Pc* pc) {
        inputs_ = inputs;
        pc_ = pc;
    }

    int read_byte() {
        if (window_.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
        run_stop::end_run_if_asked();
        if (inputs_ != nullptr && inputs_->replaying_console()) {
            if (const auto byte = inputs_->console_byte(pc_->now_ps())) {
                echo_byte(*byte);
                return *byte;
            }
            return pc::console_nothing_yet;
        }
        if (const auto answer = answers_.next()) {
            echo_byte(*answer);
            return *answer;
        }
        const int byte = read_terminal();
        if (byte == pc::console_nothing_yet && refuse_unseen_dialog_ && unseen() &&
            (input_ended_ || ::isatty(STDIN_FILENO) == 1)) {
            std::fprintf(err_,
                         "korvax: --start-at: the dialog comes before that time and nobody sees it; answer it "
                         "with --setup, on standard input or with --replay.\n");
            run_stop::request(status_bad_options);
            run_stop::end_run_if_asked();
        }
        return byte;
    }

    int read_terminal() {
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
    void console_echo(std::string_view text) override {
        if (!(quiet_before_ && unseen())) echo(text);
    }

    void diagnostic(std::string_view line) override {
        std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    bool wants_frames() const override { return !unseen(); }
    bool wants_pixel_hashes() const override { return outputs_.wants_pixel_hashes(); }
    // Nothing is shown before the moment a seek goes to.
    void frame(const pc::Frame& frame) override {
        if (frame.time_ps < shown_from_ps_) return;
        if (frame_hook_) frame_hook_(frame);
        outputs_.frame(frame);
        window_.show(frame);
    }
    bool wants_audio() const override { return wants_audio_ || outputs_.xray_shown(); }
    // What is heard follows the run as it is played: a seek is a cut in it, on one timeline.
    void audio(const pc::AudioBlock& block) override {
        if (unseen()) return;
        pc::AudioBlock played = block;
        played.run_start_ps += played_offset_ps_;
        mixing_.add(played);
    }
    void play_until(int64_t until_ps) override {
        if (!unseen()) mixing_.play_until(until_ps + played_offset_ps_);
    }
    void set_frame_hook(std::function<void(const pc::Frame&)> hook) { frame_hook_ = std::move(hook); }
    // The run is shown from this moment on; its console's text only then when it is a seek's.
    // A first run shown from a moment on cannot have its dialog typed unseen: it needs its answers given.
    void refuse_unseen_dialog(bool refuse) { refuse_unseen_dialog_ = refuse; }
    void set_shown_from(int64_t from_ps, int64_t played_offset_ps, bool quiet_before) {
        shown_from_ps_ = from_ps;
        played_offset_ps_ = played_offset_ps;
        quiet_before_ = quiet_before;
    }
    bool unseen() const { return pc_ != nullptr && pc_->now_ps() < shown_from_ps_; }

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
    RunInputs* inputs_ = nullptr;
    const pc::Pc* pc_ = nullptr;
    std::function<void(const pc::Frame&)> frame_hook_;
    int64_t shown_from_ps_ = 0;
    int64_t played_offset_ps_ = 0;
    bool quiet_before_ = false;
    bool refuse_unseen_dialog_ = false;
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

// The window's run as it is played: a seek ends the PC's run under way
// (from inside one of its waits) and a new one replays the inputs from
// power-on, unseen, to the moment sought.
struct SeekAsked {
    int64_t target_ps;
};

int run_window(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err) {
    run_stop::clear();  // as a headless run does: a stop asked of an earlier run in this process is not this one's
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
    // Away from normal speed the device plays the mix stretched to the host's pace; the files keep the PC's.
    SpeedStretch stretch([&device](std::span<const int16_t> frames) { device.push(frames); },
                         [&device](size_t frames) { device.hold_more(frames); });
    if (device.open(AudioMixer::rate_hz, audio_error)) {
        audio.set_player([&stretch](std::span<const int16_t> frames) { stretch.play(frames); });
    } else {
        std::fprintf(err, "korvax: no audio device (%s); the run goes on without sound.\n", audio_error.c_str());
    }
    MixingThread mixing(audio);
    pc::Pc* pc = nullptr;  // the run under way
    RunClock* clock = nullptr;
    WindowControls controls({window, device, [&mixing](uint32_t percent) { mixing.set_volume(percent); },
                             [&stretch, &mixing, &outputs](double speed) {
                                 stretch.set_speed(speed);
                                 mixing.set_speed(speed);
                                 outputs.set_speed(speed);
                             },
                             outputs, err},
                            options);
    titles = &controls;
    // The mix runs on a thread of its own: the recordings take its sound there.
    audio.set_listener([&outputs](uint64_t first, std::span<const int16_t> stereo) { outputs.sound(first, stereo); });
    WindowHostLink link(window, outputs, audio, mixing, options.setup_answers, out, err);
    // The PC may run a refresh ahead of the host before it sleeps: a sleep or so per frame, not one per
    // millisecond, and well inside the audio ring's lead.
    constexpr int64_t clock_lead_ps = 16 * pc::ps_per_ms;
    // The host's turn: its keys, F12, the pause, a seek and the title, never inside a frame.
    const auto wait_for_input = [&](std::chrono::steady_clock::time_point deadline) {
        window.wait_events(deadline);
        if (window.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
        run_stop::end_run_if_asked();
        controls.tend(*pc);
        outputs.collect();
        if (std::uncaught_exceptions() == 0) {
            if (const auto target = controls.take_seek(pc->now_ps())) throw SeekAsked{*target};
        }
    };
    link.set_frame_hook([&controls](const pc::Frame& frame) { controls.frame_shown(frame); });

    HostOptions run_options = options;
    std::shared_ptr<const common::RunRecord> replay = options.replay;
    int64_t show_from_ps = seconds_to_ps(options.start_at_seconds);
    int64_t played_offset_ps = 0;  // the time played, across seeks, less the run's own emulated time
    // Each outlives what is declared after it: the PC keeps the clock and the inputs.
    std::unique_ptr<RunClock> run_clock;
    std::unique_ptr<RunInputs> inputs;
    std::unique_ptr<pc::Pc> run_pc;
    // The x-ray watches the PC: it is put away before the PC goes, however the run ends.
    struct XrayPutAway {
        WindowOutputs& outputs;
        ~XrayPutAway() { outputs.show_xray(false); }
    } xray_put_away{outputs};
    bool first_run = true;
    bool recorded = true;
    int status = 0;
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
    // A key typed during a replay ends it: the run goes on live from there. None reaches a run still unseen.
    window.set_key_sink([&](uint16_t key_word) {
        if (clock->unpaced() && pc->now_ps() < show_from_ps) return;
        const bool was_replaying = inputs->replaying();
        inputs->type_key(*pc, key_word);
        if (was_replaying) controls.set_base_title(std::string(title) + " - live: the replay ended at a key");
    });

    for (;;) {
        const bool xray_shown = first_run ? options.xray : outputs.xray_shown();
        outputs.show_xray(false);
        run_pc.reset();
        run_clock = std::make_unique<RunClock>(wait_for_input, clock_lead_ps);
        run_clock->set_turn_every(turn_every);
        run_clock->run_unpaced_until(show_from_ps);
        clock = run_clock.get();
        controls.set_clock(clock);
        if (inputs) inputs->discard_record();
        inputs = std::make_unique<RunInputs>(run_options, err, replay);
        const pc::MachineSettings machine = machine_settings(run_options);
        // Every run of the timeline has the battery clock read what the first one did.
        run_options.rtc = machine.start_time;
        if (!inputs->open(machine)) return status_output_failed;
        run_pc = std::make_unique<pc::Pc>(machine, *clock, link);
        pc = run_pc.get();
        link.set_inputs(inputs.get(), pc);
        link.set_shown_from(show_from_ps, played_offset_ps, !first_run);
        link.refuse_unseen_dialog(first_run && replay == nullptr);
        outputs.follow(*pc, mixing, played_offset_ps);
        inputs->start(*pc, clock);
        if (inputs->replaying() && first_run) {
            controls.set_base_title(std::string(title) + " - replaying " + options.replay_file.string());
        }
        if (show_from_ps > 0) {
            controls.seeking(show_from_ps);
            // The x-ray watches from here: its rates are the last second's of this run, and the run to here costs less.
            pc->picture_at(show_from_ps, [&, xray_shown](const pc::Frame& shown) {
                outputs.show_xray(xray_shown);
                window.show(shown);
                controls.landed();
            });
        }
        if (first_run && !outputs.start()) return status_output_failed;
        if (show_from_ps == 0) outputs.show_xray(xray_shown);

        std::optional<int64_t> seek;
        bool stopped_by_host = false;
        running = true;
        try {
            status = run_program(*pc, program, err, &stopped_by_host);
        } catch (const SeekAsked& asked) {
            seek = asked.target_ps;
        }
        if (!seek) {
            running = false;
            // The program has ended: its sound mixed to the end, and the sound's recordings saved.
            pc->finish_audio();
            mixing.drain();
            outputs.stop_sound_recording();
            controls.landed();  // a seek past the program's end lands on its last screen
            recorded = inputs->finish(pc->now_ps(), run_stop::requested() != 0 ? run_stop::requested() : status,
                                      stopped_by_host || run_stop::requested() != 0);
            // The screen stays as the program left it, as the PC's did, until the user is done with it or
            // seeks back; the test card has had its key.
            const uint64_t keys_at_end = window.keys_typed();
            if (!window.closed() && run_stop::requested() == 0 && !options.test_picture) {
                controls.set_base_title(ended_title);
                window.show(pc->picture());
                while (!seek && !window.closed() && run_stop::requested() == 0 && window.keys_typed() == keys_at_end) {
                    window.wait_events(std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
                    controls.tend(*pc);
                    seek = controls.take_seek(pc->now_ps());
                }
                if (seek) controls.set_base_title(title);
            }
        }
        if (!seek) break;
        // The timeline as it was played: its inputs up to the moment left, and the replay's later ones.
        replay = std::make_shared<const common::RunRecord>(inputs->timeline());
        played_offset_ps += pc->now_ps() - *seek;
        show_from_ps = *seek;
        first_run = false;
    }

    running = false;
    outputs.finish_pictures();
    pc->finish_audio();
    mixing.finish();
    status = outputs.finish_recordings(status);
    device.finish();
    if (options.audio_stats) report_audio(device, err);
    const bool outputs_complete = link.finish_output() && outputs.complete() && audio.complete() && recorded;
    link.hints().report(*pc, err);
    if (const int stop = run_stop::requested(); stop != 0) status = stop;
    return outputs_complete ? status : status_output_failed;
}

}  // namespace host
