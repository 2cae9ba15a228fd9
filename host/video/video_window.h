#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "host/base/options.h"
#include "host/video/video_recorder.h"
#include "host/xray/xray_view.h"
#include "pc/host_face.h"

namespace host {

// The window's recordings: --video from power-on, and those F9 starts and
// stops, into the captures folder. Each shows what the window shows, the
// x-ray's panel beside the picture when it was on as the recording started
// (the video keeps that shape: a panel hidden later leaves its place black,
// one shown later stays out). Each runs at the machine's pace with its
// encoder on a thread of its own; when the encoder falls behind, pictures
// are left out (the video shows the one before longer) rather than the
// window waiting. Each is named on the error stream as it starts and ends,
// and the title says while one records. The sound may come from another
// thread than the pictures (the window's mixing thread).
class WindowVideo {
public:
    using TitleSink = std::function<void(const std::string& recording)>;  // empty: none records

    WindowVideo(const HostOptions& options, std::filesystem::path captures, TitleSink title, std::FILE* err);
    ~WindowVideo();
    WindowVideo(const WindowVideo&) = delete;
    WindowVideo& operator=(const WindowVideo&) = delete;

    // --video, from power-on. False after saying why it cannot be written.
    bool start_at_power_on(pc::Pc& pc);
    // F9: stops the recording there is, or starts one into the captures folder.
    void toggle(pc::Pc& pc);

    // The time played less the run's emulated time: a seek is a cut, and the recordings go on from there.
    void set_played_offset(int64_t offset_ps) { offset_ps_ = offset_ps; }
    // The x-ray whose panel a recording shows; null while it is off.
    void set_view(XrayView* view);
    void frame(const pc::Frame& frame);
    void sound(uint64_t first_frame, std::span<const int16_t> stereo);
    // The run has ended: every recording stopped there and finished. The
    // run's status, or status_output_failed when a recording failed.
    int finish(int64_t end_ps, int status);

private:
    struct Recording;

    bool start(const std::filesystem::path& file, const VideoFormat& format, int64_t start_ps,
               const pc::Frame& on_screen);
    void stop_current(int64_t end_ps);
    void check_current();
    void collect_finished(bool wait);

    VideoSettings settings_;
    Scaling scaling_;
    XrayView* view_ = nullptr;
    std::filesystem::path captures_;
    TitleSink title_;
    std::FILE* err_;
    std::unique_ptr<Recording> current_;
    std::vector<std::unique_ptr<Recording>> stopping_;  // finishing once the mix has caught up with their end
    bool failed_ = false;
    std::mutex mutex_;  // the recordings, between the machine's thread and the mix's
    int64_t offset_ps_ = 0;
    pc::Frame played_;  // a frame at its time played, after a seek
};

}  // namespace host
