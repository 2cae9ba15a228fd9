#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/base/video_format.h"
#include "host/video/video_recorder.h"
#include "pc/core/frame.h"

// The video writer as a module of korvax's own, over the FFmpeg libraries,
// loaded when a run first records: its opening, in one table under a C name.
namespace host {
struct VideoModule {
    std::unique_ptr<VideoRecorder> (*open)(const VideoSettings& settings, const VideoFormat& format, int64_t start_ps,
                                           const pc::Frame& on_screen, VideoRecorder::Pace pace, std::string& error);
};
}  // namespace host

extern "C" const host::VideoModule korvax_video_module;
