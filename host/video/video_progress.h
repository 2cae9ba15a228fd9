#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/video/video_recorder.h"

namespace host {

// What a progress line tells of a recording.
struct ProgressState {
    std::string name;               // the file's
    int64_t encoded_ps = 0;         // emulated time the encoded frames reach
    uint64_t frames = 0;            // encoded
    double speed = 0;               // emulated seconds per second of the host's, 0 when not known yet
    std::optional<int64_t> end_ps;  // when the run is known to end
};

// "korvax: intro.mp4 [#####.....]  50%  60.0 s  3600 frames  2.0x  0:30 left", at most `width`
// characters; without a known end (or past it), no bar, percent or time left.
std::string progress_line(const ProgressState& state, size_t width);

// A recording's progress on standard error: on a terminal a line that is
// redrawn in place a few times a second (emulated time, frames, speed, and
// the percent and time left where the run's end is known); in any case a
// plain line at the end. Anything else written to the terminal while the
// line shows goes through a stream of through(), which takes the line away first.
class VideoProgress {
public:
    VideoProgress(std::string name, std::FILE* err, std::optional<int64_t> end_ps);
    ~VideoProgress();
    VideoProgress(const VideoProgress&) = delete;
    VideoProgress& operator=(const VideoProgress&) = delete;

    // A stream to write to `target` by (the error stream, the console's), or
    // `target` itself when no line is shown on a terminal.
    std::FILE* through(std::FILE* target);
    void update(const VideoRecorder::Progress& progress);
    // The last line: what was written, unless the recording failed (which says so itself).
    void finish(const VideoRecorder::Progress& progress, const VideoSettings& settings, const VideoFormat& format,
                bool written);

private:
    struct Through {
        VideoProgress* progress;
        std::FILE* target;
        std::FILE* stream;
    };

    void take_away();
    static ssize_t write_through(void* through, const char* data, size_t size);

    std::string name_;
    std::FILE* err_;
    std::optional<int64_t> end_ps_;
    std::vector<std::unique_ptr<Through>> throughs_;
    bool terminal_ = false;
    bool showing_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace host
