#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/base/audio_rate.h"
#include "host/base/video_format.h"

namespace host {

// A video file written through the FFmpeg libraries: pictures at a constant
// frame rate and 16-bit stereo sound, in the container and codecs of its
// format, through the common writer (NAME.partial until it is finished).
// Used from one thread at a time. Every container is written so that a file
// cut off anywhere (a failure, a killed run) plays up to within a second of
// the cut: an MP4 in fragments of a second, Matroska in clusters of one. A
// file left unfinished keeps what was written as NAME.partial; salvage
// ends its container first.
class VideoEncoder {
public:
    struct Setup {
        std::filesystem::path file;
        const VideoFormat* format = nullptr;
        VideoSize size;
        int fps = 60;
        std::optional<int> quality;  // the format's default when absent
        uint32_t sample_rate_hz = mix_rate_hz;
        bool real_time = false;  // encoded as fast as the codec goes, to keep up with a window
    };

    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens the encoders and the file and writes the container's header.
    // False with the reason (an encoder the libraries lack, a file that cannot be made).
    bool open(const Setup& setup, std::string& error);
    // Output frame `index` (the frame rate's ticks from the start): RGB rows of width * 3 bytes.
    bool add_picture(const uint8_t* rgb, uint64_t index, std::string& error);
    // The sound's next stereo frames, following those given before.
    bool add_sound(std::span<const int16_t> stereo, std::string& error);
    // Encodes what the encoders hold back, then writes the container's index and closes the file.
    bool finish(std::string& error);
    // After a failure: makes the file as playable as it can still be made, and closes it.
    // Returns "; what was written is in NAME.partial" when it kept what was written.
    std::string salvage();

    uint64_t bytes_written() const;

private:
    struct Codecs;
    std::unique_ptr<Codecs> codecs_;
};

}  // namespace host
