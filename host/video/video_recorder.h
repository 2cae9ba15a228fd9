#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/base/video_format.h"
#include "pc/core/frame.h"

namespace host {

// A recording of what the PC shows and the host's mix plays, from an
// emulated start time to an end, into a video file at a constant frame rate:
// output frame k shows the picture on the screen at start + k / fps, and the
// sound starts with the mix's first sample at or after the start. The host
// hands it every scan-out and every mixed sample; scaling and encoding run on
// a thread of its own behind a bounded queue.
class VideoRecorder {
public:
    // What the host does when the queue is full.
    enum class Pace {
        wait,  // the run waits for the encoder (headless: nothing is lost)
        drop,  // the pictures are left out and counted (the window: it never stalls)
    };

    struct Progress {
        uint64_t frames = 0;     // output frames encoded
        int64_t encoded_ps = 0;  // the emulated time they reach
        uint64_t bytes = 0;      // written to the file
        uint64_t dropped = 0;    // output frames left out, the queue being full
        bool done = false;       // the file is finished, or has failed
    };

    // Opens the file and its encoders; null with the reason when they cannot be had.
    // `on_screen` is the picture shown at start_ps, until the next scan-out.
    static std::unique_ptr<VideoRecorder> open(const VideoSettings& settings, const VideoFormat& format,
                                               int64_t start_ps, const pc::Frame& on_screen, Pace pace,
                                               std::string& error);

    virtual ~VideoRecorder() = default;

    // A picture the VGA scanned out, at frame.time_ps.
    virtual void picture(const pc::Frame& frame) = 0;
    // Stereo frames of the mix, the first being mix frame `first_frame` since power-on.
    virtual void sound(uint64_t first_frame, std::span<const int16_t> stereo) = 0;
    // Nothing after end_ps belongs to the recording; it is complete once the
    // mix has reached that time too.
    virtual void stop(int64_t end_ps) = 0;
    // Waits until the file is written (with the sound it was given, if the mix
    // had not reached the end yet). False with the reason when it failed.
    virtual bool finish(std::string& error) = 0;

    // Why the recording failed; empty while it has not.
    virtual std::string failure() const = 0;
    virtual Progress progress() const = 0;
};

}  // namespace host
