#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_mix.h"
#include "host/audio/level_meter.h"
#include "host/base/run_inputs.h"
#include "host/base/setup_answers.h"
#include "host/xray/xray_view.h"
#include "pc/host_face.h"

namespace web {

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

// The page's side of the PC: frames onto the canvas, the host's 48 kHz mix
// to the page's audio, the console's copy to the page; the dialog's answers
// of the address typed first. Headless, the console's input ends after
// them, as a headless run's standard input does; in real time the keys typed
// in the page answer the rest, and a run shown from a moment on (a seek's,
// a link's) shows, plays and answers its console from its record until then
// unseen.
class PageHostLink final : public pc::HostLink {
public:
    PageHostLink(bool headless, std::string setup_answers, std::FILE* err);

    void console_write(std::string_view text) override;
    int console_read() override;
    void console_typed(std::string_view line) override;
    void diagnostic(std::string_view line) override;
    bool wants_frames() const override { return headless_ || !unseen(); }
    bool wants_pixel_hashes() const override { return headless_; }
    void frame(const pc::Frame& frame) override;
    bool wants_audio() const override { return true; }
    void audio(const pc::AudioBlock& block) override {
        if (!unseen()) audio_.add(block);
    }
    void play_until(int64_t until_ps) override {
        if (!unseen()) audio_.play_until(until_ps);
    }

    // The mix goes here to be heard (the page's audio, or the stretch before it).
    host::AudioMix& audio_output() { return audio_; }
    // The run's inputs, read and noted at the console; and the moment it is shown from, before which it is
    // unseen. `refuse_unseen_dialog`: nothing answers a dialog before that moment (no record, no setup).
    void set_inputs(host::RunInputs* inputs, const pc::Pc* pc) {
        inputs_ = inputs;
        pc_ = pc;
    }
    void set_shown_from(int64_t from_ps, bool refuse_unseen_dialog) {
        shown_from_ps_ = from_ps;
        refuse_unseen_dialog_ = refuse_unseen_dialog;
    }
    bool unseen() const { return pc_ != nullptr && pc_->now_ps() < shown_from_ps_; }
    // Called with every frame shown, before it is drawn.
    void set_frame_hook(std::function<void(const pc::Frame&)> hook) { frame_hook_ = std::move(hook); }

    // The page's controls, taken in the program's waits; those of what is shown wait until it is.
    void tend(pc::Pc& pc);
    void set_speed(double speed);
    // The sources have ended: the rest of the mix goes to the page.
    void finish() { audio_.finish(); }
    // Shows what the PC shows now, with the x-ray's panel when it is on.
    void show(const pc::Frame& frame);
    void draw(const pc::Frame& frame);

private:
    int answered(int byte);
    void set_xray(pc::Pc& pc, bool on);
    void save_screenshot(pc::Pc& pc);

    bool headless_;
    host::TypedAnswers answers_;
    std::FILE* err_;
    PageCanvas canvas_;
    host::LevelMeter meter_;
    std::unique_ptr<host::XrayView> xray_;
    host::ShownPicture screenshot_{host::Aspect::four_by_three, host::Scaling::sharp};
    int volume_percent_ = 100;
    double speed_ = 1;
    host::RunInputs* inputs_ = nullptr;
    const pc::Pc* pc_ = nullptr;
    int64_t shown_from_ps_ = 0;
    bool refuse_unseen_dialog_ = false;
    std::function<void(const pc::Frame&)> frame_hook_;
    host::AudioMix audio_;
};

}  // namespace web
