#include "host/video/video_recorder.h"

namespace host {

// The page has no FFmpeg libraries and no file system to write a video to.
std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoSettings&, const VideoFormat&, int64_t, const pc::Frame&,
                                                   Pace, std::string& error) {
    error = "the page writes no videos";
    return nullptr;
}

}  // namespace host
