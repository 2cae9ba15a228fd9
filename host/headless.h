#pragma once

#include <cstdio>

#include "host/audio_output.h"
#include "host/frame_capture.h"
#include "host/options.h"
#include "pc/core/host_link.h"

namespace host {

// A host with no window and no audio device: console text to and from
// stdio streams, diagnostics to another, on the virtual clock.
class StreamHostLink final : public pc::HostLink {
public:
    StreamHostLink(std::FILE* in, std::FILE* out, std::FILE* err) : in_(in), out_(out), err_(err) {}

    void console_write(std::string_view text) override;
    int console_read() override;
    void diagnostic(std::string_view line) override;
    bool wants_frames() const override { return capture_ != nullptr; }
    void frame(const pc::Frame& frame) override { capture_->frame(frame); }
    bool wants_audio() const override { return audio_ != nullptr && audio_->wanted(); }
    void audio(const pc::AudioBlock& block) override { audio_->add(block); }
    void audio_until(int64_t until_ps) override { audio_->until(until_ps); }

    void set_capture(FrameCapture* capture) { capture_ = capture; }
    void set_audio(AudioOutput* audio) { audio_ = audio; }

private:
    FrameCapture* capture_ = nullptr;
    AudioOutput* audio_ = nullptr;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
};

// Runs the program headless on a fresh machine and returns the exit status.
int run_headless(const HostOptions& options, std::FILE* in, std::FILE* out, std::FILE* err);

// Runs the program on a machine the host has built, turning the emulated
// PC's faults and aborts into a message and an exit status.
int run_program(pc::Machine& machine, std::FILE* err);

}  // namespace host
