#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/video_format.h"
#include "host/video_recorder.h"
#include "pc/core/frame.h"
#include "pc/host_face.h"

// What each of korvax's modules hands the executable: the functions of the
// room it holds, by their C++ signatures, in one table found under a C name.
// The executable's stand-ins of the same functions load the module when a run
// first calls one (host_modules.cpp).
namespace host::modules {

struct PngModule {
    bool (*write_png)(const std::filesystem::path& path, const pc::Frame& frame, std::string& error);
    bool (*encode_png_fast)(const pc::Frame& frame, std::vector<uint8_t>& png, std::string& error);
};

struct VideoModule {
    std::unique_ptr<VideoRecorder> (*open)(const VideoSettings& settings, const VideoFormat& format, int64_t start_ps,
                                           const pc::Frame& on_screen, VideoRecorder::Pace pace, std::string& error);
};

struct WindowModule {
    int (*run_window)(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err);
};

}  // namespace host::modules

extern "C" {
extern const host::modules::PngModule korvax_png_module;
extern const host::modules::VideoModule korvax_video_module;
extern const host::modules::WindowModule korvax_window_module;
}
