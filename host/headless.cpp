#include "host/headless.h"

#include "common/stream_host_link.h"
#include "host/audio_output.h"
#include "host/frame_capture.h"
#include "host/run_hints.h"
#include "host/setup_answers.h"
#include "host/stop_signals.h"
#include "host/test_picture.h"
#include "host/xray_view.h"
#include "pc/core/fault.h"

namespace host {

namespace {
// The headless host's side of the PC: console text on stdio streams, frames
// to the capture and audio to the WAVE writer when the options ask for them.
class HeadlessLink final : public common::StreamHostLink {
public:
    HeadlessLink(std::string answers, std::FILE* in, std::FILE* out, std::FILE* err)
        : StreamHostLink(in, out, err), answers_(std::move(answers)) {}

    void console_write(std::string_view text) override {
        StreamHostLink::console_write(text);
        hints_.console_text(text);
    }

    // --setup's answers first; a stop signal ends a read of standard input, and the run with it.
    int console_read() override {
        if (const auto answer = answers_.next()) return *answer;
        end_run_if_signalled();
        const int c = StreamHostLink::console_read();
        end_run_if_signalled();
        return c;
    }

    bool wants_frames() const override { return capture_ != nullptr; }
    void frame(const pc::Frame& frame) override {
        if (xray_ != nullptr) xray_->refresh();
        capture_->frame(frame);
    }
    bool wants_audio() const override { return audio_ != nullptr && audio_->wanted(); }
    void audio(const pc::AudioBlock& block) override { audio_->add(block); }
    void audio_until(int64_t until_ps) override { audio_->until(until_ps); }

    void set_capture(FrameCapture* capture) { capture_ = capture; }
    void set_audio(AudioOutput* audio) { audio_ = audio; }
    void set_xray(XrayView* xray) { xray_ = xray; }

    const RunHints& hints() const { return hints_; }

private:
    TypedAnswers answers_;
    RunHints hints_;
    FrameCapture* capture_ = nullptr;
    XrayView* xray_ = nullptr;
    AudioOutput* audio_ = nullptr;
};
}  // namespace

pc::Program program_to_run(const HostOptions& options, const pc::Program& program) {
    return options.test_picture ? pc::Program(run_test_picture) : program;
}

int run_program(pc::Pc& pc, const pc::Program& program, std::FILE* err) {
    try {
        return pc.run(program);
    } catch (const pc::RunAborted& aborted) {
        if (aborted.reason() == pc::RunAborted::Reason::window_closed) return 0;
        if (aborted.reason() == pc::RunAborted::Reason::interrupted) return stopped_status(stop_signal());
        std::fprintf(err, "korvax: %s; stopped.\n", aborted.what());
        return 3;
    } catch (const pc::MachineFault& fault) {
        std::fprintf(err, "korvax: the emulated PC stopped: %s\n", fault.what());
        return 70;
    }
}

int run_headless(const HostOptions& options, const pc::Program& program, std::FILE* in, std::FILE* out,
                 std::FILE* err) {
    HostOptions headless = options;
    headless.headless = true;
    HeadlessLink link(headless.setup_answers, in, out, err);
    FrameCapture capture(capture_options(headless), err);
    if (headless.capture.any()) link.set_capture(&capture);
    LevelMeter meter;
    AudioOutput audio(headless.wav_file, err);
    audio.set_volume(headless.volume_percent);
    if (audio.wanted()) link.set_audio(&audio);
    SignalledVirtualClock clock;
    pc::Pc pc(machine_settings(headless), clock, link);
    // The panel needs a picture to stand beside: without one, nothing is watched.
    // Its meters measure the sound the run writes; a run that writes none mixes none for them.
    std::unique_ptr<XrayView> xray;
    if (headless.xray && headless.capture.pictures()) {
        xray = std::make_unique<XrayView>(pc, &meter);
        link.set_xray(xray.get());
        capture.set_view(xray.get());
        if (audio.wanted()) audio.set_meter(&meter);
    }
    if (audio.wanted()) link.set_audio(&audio);
    for (const ScriptedKey& key : headless.keys) pc.type_key_at(key.at_ps, key.key_word);
    capture.schedule(pc);
    const int status = run_program(pc, program_to_run(headless, program), err);
    capture.finish(pc);
    pc.finish_audio();
    audio.finish();
    std::fflush(out);
    link.hints().report(pc, err);
    return stop_signal() != 0 ? stopped_status(stop_signal()) : status;
}

}  // namespace host
