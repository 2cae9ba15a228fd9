#include "host/headless/headless.h"

#include <unistd.h>

#include "common/stream_host_link.h"
#include "host/audio/audio_mix.h"
#include "host/base/exit_status.h"
#include "host/base/run_hints.h"
#include "host/base/run_inputs.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/seconds.h"
#include "host/base/setup_answers.h"
#include "host/base/terminal_copy.h"
#include "host/headless/headless_outputs.h"
#include "host/video/video_pacer.h"

namespace host {

namespace {
// The headless host's side of the PC: console text on stdio streams, frames
// to the outputs, audio to the WAVE writer and the video, when the options
// ask for them.
class HeadlessLink final : public common::StreamHostLink {
public:
    HeadlessLink(HeadlessOutputs& outputs, std::string answers, std::FILE* in, std::FILE* out, std::FILE* err)
        : StreamHostLink(in, out, err),
          outputs_(outputs),
          answers_(std::move(answers)),
          input_echoed_(echoes_answers() && ::isatty(::fileno(in)) != 1),
          in_(in),
          err_(err) {}

    void console_write(std::string_view text) override {
        StreamHostLink::console_write(text);
        hints_.console_text(text);
    }

    // A replay's bytes, or --setup's answers first; a stop signal ends a read of standard input, and the run
    // with it. What is read goes into the run's record.
    int console_read() override {
        if (inputs_ != nullptr && inputs_->replaying()) {
            // Past the record's bytes the console waits, as the window's does: keys answer it.
            if (const auto byte = inputs_->console_byte(pc_->now_ps())) {
                echo(*byte);
                return noted(*byte);
            }
            return pc::console_nothing_yet;
        }
        if (const auto answer = answers_.next()) {
            echo(*answer);
            return noted(*answer);
        }
        if (pc_ != nullptr && pc_->now_ps() < start_ps_ && ::isatty(::fileno(in_)) == 1) {
            std::fprintf(err_,
                         "korvax: --start-at: the dialog comes before that time and nobody sees it; answer it "
                         "with --setup, on standard input or with --replay.\n");
            run_stop::request(status_bad_options);
            run_stop::end_run_if_asked();
        }
        run_stop::end_run_if_asked();
        const int c = StreamHostLink::console_read();
        run_stop::end_run_if_asked();
        if (c >= 0 && input_echoed_) echo(c);
        return c >= 0 || c == -1 ? noted(c) : c;
    }

    void console_echo(std::string_view text) override {
        if (echoes_answers()) StreamHostLink::console_write(text);
    }

    // Screenshots and the video ask for their pictures through the host face; before --start-at's time none is shown.
    bool wants_frames() const override { return outputs_.wants_frames(); }
    void frame(const pc::Frame& frame) override { outputs_.frame(frame); }
    bool wants_audio() const override { return audio_ != nullptr && audio_->wanted(); }
    void audio(const pc::AudioBlock& block) override { audio_->add(block); }
    void play_until(int64_t until_ps) override { audio_->play_until(until_ps); }

    void set_audio(AudioMix* audio) { audio_ = audio; }
    void set_inputs(RunInputs* inputs, const pc::Pc* pc) {
        inputs_ = inputs;
        pc_ = pc;
    }
    void set_start(int64_t start_ps) { start_ps_ = start_ps; }

    const RunHints& hints() const { return hints_; }

private:
    int noted(int byte) {
        if (inputs_ != nullptr) inputs_->console_read(pc_->now_ps(), byte);
        return byte;
    }

    // An answer that no terminal showed as it was typed, into the terminal's copy.
    void echo(int byte) {
        const char c = static_cast<char>(byte);
        console_echo(std::string_view(&c, 1));
    }

    HeadlessOutputs& outputs_;
    TypedAnswers answers_;
    bool input_echoed_;  // standard input is no terminal, which would have echoed it
    RunHints hints_;
    AudioMix* audio_ = nullptr;
    RunInputs* inputs_ = nullptr;
    const pc::Pc* pc_ = nullptr;
    int64_t start_ps_ = 0;
    std::FILE* in_;
    std::FILE* err_;
};
}  // namespace

int run_headless(const HostOptions& options, const pc::Program& program, std::FILE* in, std::FILE* out,
                 std::FILE* err) {
    HostOptions headless = options;
    headless.headless = true;
    run_stop::clear();
    HeadlessOutputs outputs(headless, err);
    std::FILE* const console = outputs.through(out);
    std::FILE* const messages = outputs.through(err);
    HeadlessLink link(outputs, headless.setup_answers, in, console, messages);
    AudioMix audio(headless.wav_file, messages);
    audio.set_volume(headless.volume_percent);
    const int64_t start_ps = seconds_to_ps(headless.start_at_seconds);
    link.set_start(start_ps);
    // The mix runs from power-on, so that the sound from the start is the whole run's, sample for sample.
    audio.start_at_frame(samples_before(start_ps, AudioMixer::rate_hz));
    pc::VirtualClock virtual_clock;
    StoppableClock stoppable(virtual_clock);
    RunClock clock(stoppable);
    RunInputs inputs(headless, messages, headless.replay);
    const pc::MachineSettings machine = machine_settings(headless);
    if (!inputs.open(machine)) return status_output_failed;
    pc::Pc pc(machine, clock, link);
    link.set_inputs(&inputs, &pc);
    inputs.start(pc, &clock);
    // The x-ray watches the PC: it is put away before the PC goes, however the run ends.
    struct XrayPutAway {
        HeadlessOutputs& outputs;
        ~XrayPutAway() { outputs.put_away_xray(); }
    } xray_put_away{outputs};
    if (!outputs.start(pc, audio)) return status_output_failed;
    if (audio.wanted()) link.set_audio(&audio);
    for (const ScriptedKey& key : headless.keys) inputs.script_key(pc, key.at_ps, key.key_word);
    bool stopped_by_host = false;
    int status = run_program(pc, program, messages, &stopped_by_host);
    // A signal that came while the program was not waiting (a read of the terminal it broke off) ends it too.
    if (const int stop = run_stop::requested(); stop != 0 && status != stop) {
        if (const std::string reason = run_stop::reason(); !reason.empty()) {
            std::fprintf(messages, "korvax: %s; stopped.\n", reason.c_str());
        }
        status = stop;
        stopped_by_host = true;
    }
    const bool recorded = inputs.finish(pc.now_ps(), status, stopped_by_host);
    outputs.finish_pictures(pc);
    pc.finish_audio();
    audio.finish();
    status = outputs.finish_video(pc, status);
    const bool complete = link.finish_output() && outputs.complete() && audio.complete() && recorded;
    link.hints().report(pc, messages);
    // A stop asked for while the run was finishing tells in the status too.
    if (const int stop = run_stop::requested(); stop != 0) status = stop;
    return complete ? status : status_output_failed;
}

}  // namespace host
