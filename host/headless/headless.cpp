#include "host/headless/headless.h"

#include "common/stream_host_link.h"
#include "host/audio/audio_mix.h"
#include "host/base/run_hints.h"
#include "host/base/run_program.h"
#include "host/base/run_stop.h"
#include "host/base/setup_answers.h"
#include "host/capture/frame_capture.h"
#include "host/video/video_headless.h"
#include "host/xray/xray_view.h"

namespace host {

namespace {
// The headless host's side of the PC: console text on stdio streams, frames
// to the capture and the video, audio to the WAVE writer and the video, when
// the options ask for them.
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
        run_stop::end_run_if_asked();
        const int c = StreamHostLink::console_read();
        run_stop::end_run_if_asked();
        return c;
    }

    // Screenshots and the video ask for their pictures through the host face.
    bool wants_frames() const override {
        return xray_ != nullptr || (capture_ != nullptr && capture_->wants_every_frame());
    }
    void frame(const pc::Frame& frame) override {
        if (xray_ != nullptr) xray_->refresh();
        if (capture_ != nullptr) capture_->frame(frame);
    }
    bool wants_audio() const override { return audio_ != nullptr && audio_->wanted(); }
    void audio(const pc::AudioBlock& block) override { audio_->add(block); }
    void play_until(int64_t until_ps) override { audio_->play_until(until_ps); }

    void set_capture(FrameCapture* capture) { capture_ = capture; }
    void set_audio(AudioMix* audio) { audio_ = audio; }
    void set_xray(XrayView* xray) { xray_ = xray; }

    const RunHints& hints() const { return hints_; }

private:
    TypedAnswers answers_;
    RunHints hints_;
    FrameCapture* capture_ = nullptr;
    XrayView* xray_ = nullptr;
    AudioMix* audio_ = nullptr;
};
}  // namespace

int run_headless(const HostOptions& options, const pc::Program& program, std::FILE* in, std::FILE* out,
                 std::FILE* err) {
    HostOptions headless = options;
    headless.headless = true;
    run_stop::clear();
    HeadlessVideo video(headless, err);
    std::FILE* const console = video.through(out);
    std::FILE* const messages = video.through(err);
    HeadlessLink link(headless.setup_answers, in, console, messages);
    FrameCapture capture(capture_options(headless), messages);
    if (headless.capture.any()) link.set_capture(&capture);
    LevelMeter meter;
    AudioMix audio(headless.wav_file, messages);
    audio.set_volume(headless.volume_percent);
    pc::VirtualClock virtual_clock;
    StoppableClock clock(virtual_clock);
    pc::Pc pc(machine_settings(headless), clock, link);
    // The panel needs a picture to stand beside: without one, nothing is watched.
    // Its meters measure the sound the run writes; a run that writes none mixes none for them.
    std::unique_ptr<XrayView> xray;
    if (headless.xray && (headless.capture.pictures() || !headless.video.file.empty())) {
        xray = std::make_unique<XrayView>(pc, &meter);
        link.set_xray(xray.get());
        capture.set_view(xray.get());
        video.set_view(xray.get());
        if (audio.wanted() || !headless.video.file.empty()) audio.set_meter(&meter);
    }
    if (!video.open(pc)) return status_output_failed;
    if (video.recording()) {
        audio.set_listener([&video](uint64_t first, std::span<const int16_t> stereo) { video.sound(first, stereo); });
    }
    if (audio.wanted()) link.set_audio(&audio);
    for (const ScriptedKey& key : headless.keys) pc.type_key_at(key.at_ps, key.key_word);
    capture.schedule(pc);
    int status = run_program(pc, program, messages);
    // A signal that came while the program was not waiting (a read of the terminal it broke off) ends it too.
    if (const int stop = run_stop::requested(); stop != 0 && status != stop) {
        if (const std::string reason = run_stop::reason(); !reason.empty()) {
            std::fprintf(messages, "korvax: %s; stopped.\n", reason.c_str());
        }
        status = stop;
    }
    capture.finish(pc);
    pc.finish_audio();
    audio.finish();
    status = video.finish(pc, status);
    const bool complete = link.finish_output() && capture.complete() && audio.complete();
    link.hints().report(pc, messages);
    // A stop asked for while the run was finishing tells in the status too.
    if (const int stop = run_stop::requested(); stop != 0) status = stop;
    return complete ? status : status_output_failed;
}

}  // namespace host
