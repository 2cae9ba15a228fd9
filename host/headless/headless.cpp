#include "host/headless/headless.h"

#include <unistd.h>

#include "common/stream_host_link.h"
#include "host/audio/audio_mix.h"
#include "host/base/run_hints.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/setup_answers.h"
#include "host/base/terminal_copy.h"
#include "host/headless/headless_outputs.h"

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
          input_echoed_(echoes_answers() && ::isatty(::fileno(in)) != 1) {}

    void console_write(std::string_view text) override {
        StreamHostLink::console_write(text);
        hints_.console_text(text);
    }

    // --setup's answers first; a stop signal ends a read of standard input, and the run with it.
    int console_read() override {
        if (const auto answer = answers_.next()) {
            echo(*answer);
            return *answer;
        }
        run_stop::end_run_if_asked();
        const int c = StreamHostLink::console_read();
        run_stop::end_run_if_asked();
        if (c >= 0 && input_echoed_) echo(c);
        return c;
    }

    void console_echo(std::string_view text) override {
        if (echoes_answers()) StreamHostLink::console_write(text);
    }

    // Screenshots and the video ask for their pictures through the host face.
    bool wants_frames() const override { return outputs_.wants_frames(); }
    void frame(const pc::Frame& frame) override { outputs_.frame(frame); }
    bool wants_audio() const override { return audio_ != nullptr && audio_->wanted(); }
    void audio(const pc::AudioBlock& block) override { audio_->add(block); }
    void play_until(int64_t until_ps) override { audio_->play_until(until_ps); }

    void set_audio(AudioMix* audio) { audio_ = audio; }

    const RunHints& hints() const { return hints_; }

private:
    // An answer that no terminal showed as it was typed, into the terminal's copy.
    void echo(int byte) {
        const char c = static_cast<char>(byte);
        if (echoes_answers()) StreamHostLink::console_write(std::string_view(&c, 1));
    }

    HeadlessOutputs& outputs_;
    TypedAnswers answers_;
    bool input_echoed_;  // standard input is no terminal, which would have echoed it
    RunHints hints_;
    AudioMix* audio_ = nullptr;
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
    pc::VirtualClock virtual_clock;
    StoppableClock clock(virtual_clock);
    pc::Pc pc(machine_settings(headless), clock, link);
    // The x-ray watches the PC: it is put away before the PC goes, however the run ends.
    struct XrayPutAway {
        HeadlessOutputs& outputs;
        ~XrayPutAway() { outputs.put_away_xray(); }
    } xray_put_away{outputs};
    if (!outputs.start(pc, audio)) return status_output_failed;
    if (audio.wanted()) link.set_audio(&audio);
    for (const ScriptedKey& key : headless.keys) pc.type_key_at(key.at_ps, key.key_word);
    int status = run_program(pc, program, messages);
    // A signal that came while the program was not waiting (a read of the terminal it broke off) ends it too.
    if (const int stop = run_stop::requested(); stop != 0 && status != stop) {
        if (const std::string reason = run_stop::reason(); !reason.empty()) {
            std::fprintf(messages, "korvax: %s; stopped.\n", reason.c_str());
        }
        status = stop;
    }
    outputs.finish_pictures(pc);
    pc.finish_audio();
    audio.finish();
    status = outputs.finish_video(pc, status);
    const bool complete = link.finish_output() && outputs.complete() && audio.complete();
    link.hints().report(pc, messages);
    // A stop asked for while the run was finishing tells in the status too.
    if (const int stop = run_stop::requested(); stop != 0) status = stop;
    return complete ? status : status_output_failed;
}

}  // namespace host
