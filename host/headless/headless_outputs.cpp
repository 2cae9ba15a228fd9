/*
 * Turns a headless run's options into its pictures, video and x-ray: start() has to come once the
 * PC exists and before the program runs, and frame() then drops whatever is earlier than
 * start_ps_.
 */
#include "host/headless/headless_outputs.h"

#include "host/base/seconds.h"

namespace host {

// video_ is declared ahead of capture_ in the class, so it is already built when through()
// supplies capture_ with its error stream.
HeadlessOutputs::HeadlessOutputs(const HostOptions& headless, std::FILE* err)
    : xray_asked_(headless.xray && (headless.capture.pictures() || !headless.video.file.empty())),
      video_asked_(!headless.video.file.empty()),
      start_ps_(seconds_to_ps(headless.start_at_seconds)),
      video_(headless, err),
      capture_(capture_options(headless), video_.through(err)),
      capture_on_(headless.capture.any()) {}

bool HeadlessOutputs::start(pc::Pc& pc, AudioMix& audio) {
    pc_ = &pc;
    // Its meters measure the sound the run writes; a run that writes none mixes none for them.
    if (xray_asked_) {
        xray_ = std::make_unique<XrayView>(pc, &meter_);
        capture_.set_view(xray_.get());
        video_.set_view(xray_.get());
        if (audio.wanted() || video_asked_) audio.set_meter(&meter_);
    }
    if (!video_.open(pc)) return false;
    if (video_.wanted()) {
        audio.set_listener([this](uint64_t first, std::span<const int16_t> stereo) { video_.sound(first, stereo); });
    }
    capture_.schedule(pc);
    return true;
}

void HeadlessOutputs::frame(const pc::Frame& frame) {
    if (frame.time_ps < start_ps_) return;
    // Refreshed before the capture, which may save the panel beside this frame.
    if (xray_ != nullptr) xray_->refresh();
    if (capture_on_) capture_.frame(frame);
}

}  // namespace host
