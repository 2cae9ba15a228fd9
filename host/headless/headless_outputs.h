#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "host/audio/audio_mix.h"
#include "host/audio/level_meter.h"
#include "host/base/options.h"
#include "host/capture/frame_capture.h"
#include "host/video/video_headless.h"
#include "host/xray/xray_view.h"
#include "pc/host_face.h"

namespace host {

// What a headless run writes: the frame capture (--screenshot, --frames,
// --frame-log), the video (--video) and, for them, the x-ray, which --xray
// turns on for the whole run where there is a picture for its panel to
// stand beside; from --start-at's moment on, where that is given.
class HeadlessOutputs {
public:
    HeadlessOutputs(const HostOptions& headless, std::FILE* err);
    HeadlessOutputs(const HeadlessOutputs&) = delete;
    HeadlessOutputs& operator=(const HeadlessOutputs&) = delete;

    // Where the run's other output to `target` goes, so that it does not run into the video's progress line.
    std::FILE* through(std::FILE* target) { return video_.through(target); }
    // The run's PC and its mix: the x-ray, the video from power-on (its sound
    // the mix's), the screenshots on the PC's timeline. False after saying why
    // the video cannot be written.
    bool start(pc::Pc& pc, AudioMix& audio);
    // The x-ray watches the PC: the host puts it away before the PC goes.
    void put_away_xray() { xray_.reset(); }
    bool wants_frames() const {
        if (pc_ != nullptr && pc_->now_ps() < start_ps_) return false;
        return xray_ != nullptr || capture_.wants_every_frame();
    }
    void frame(const pc::Frame& frame);

    // The run's end for the pictures: screenshots due later get the screen as the program left it.
    void finish_pictures(pc::Pc& pc) { capture_.finish(pc); }
    // Once the mix is finished: the video written to its end (and the hold
    // after it). The run's status, or status_output_failed when it failed.
    int finish_video(pc::Pc& pc, int status) { return video_.finish(pc, status); }
    bool complete() const { return capture_.complete(); }

private:
    bool xray_asked_;  // and a picture for the panel to stand beside
    bool video_asked_;
    int64_t start_ps_;  // nothing is shown before
    const pc::Pc* pc_ = nullptr;
    HeadlessVideo video_;
    FrameCapture capture_;
    bool capture_on_;
    LevelMeter meter_;
    std::unique_ptr<XrayView> xray_;
};

}  // namespace host
