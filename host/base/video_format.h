#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// What a video file is made of: its container, chosen by the file's
// extension, and the encoders the FFmpeg libraries give its streams.
struct VideoFormat {
    const char* extension;      // ".mp4", matched in any case
    const char* muxer;          // the container's name in libavformat
    const char* video_encoder;  // the encoder's name in libavcodec
    const char* video_codec;    // as a user knows it
    const char* audio_encoder;
    const char* audio_codec;
    int default_quality;  // the encoder's CRF; -1 for a lossless codec, which has none
    int best_quality;     // the range of --video-quality: best_quality (lossless or nearly) to worst_quality
    int worst_quality;

    bool lossless() const { return default_quality < 0; }
};

// The format a file's name asks for; none for an extension without one.
const VideoFormat* video_format_for(const std::filesystem::path& file);
// The format of the window's recordings (F9): the one every site and player takes.
const VideoFormat& window_video_format();
// ".mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mkv (FFV1 and FLAC, lossless)".
std::string video_format_list();

struct VideoSize {
    int width = 0;
    int height = 0;
};

// What --video and the window's recordings are made with.
struct VideoSettings {
    std::filesystem::path file;  // empty: no --video
    int fps = 60;
    VideoSize size{1440, 1080};
    bool size_given = false;  // --video-size: else a size to suit the picture's shape
    // The picture's shape on the screen: a monitor's 4:3, or 8:3 with the x-ray's panel beside it.
    int aspect_width = 4;
    int aspect_height = 3;
    std::optional<int> quality;  // CRF; the format's default when not given
    double hold_seconds = 0;     // headless: the screen as the program left it, held at the end
};

// "1440x1080": even sizes (4:2:0 chroma has a sample per two pixels) from 16x16 to 7680x4320.
std::optional<VideoSize> parse_video_size(const std::string& text);
std::string show_video_size(const VideoSize& size);

}  // namespace host
