// The executable's stand-ins for the PNG writer, the video writer and the
// window: each loads its module on the first call and hands the call on, so
// that a run which needs none of them never loads their libraries.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/base/exit_status.h"
#include "host/capture/png_file.h"
#include "host/capture/png_module.h"
#include "host/video/video_module.h"
#include "host/video/video_recorder.h"
#include "host/window/window.h"
#include "host/window/window_module.h"

#ifndef KORVAX_MODULES_FROM_BIN
#define KORVAX_MODULES_FROM_BIN "../lib/korvax/modules"
#endif

namespace host {

namespace {
namespace fs = std::filesystem;

struct Loaded {
    const void* table = nullptr;
    std::string error;  // why there is none
};

std::string last_load_error() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "no reason given";
}

// From beside the executable (the build folder), or else from the folder
// installed with it; found from the executable's own path, never from the
// environment, so that a moved prefix still works and nothing else is loaded.
Loaded load(const char* file, const char* table_name) {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, "the executable's own path is unknown (" + ec.message() + ")"};
    const fs::path beside = executable.parent_path() / file;
    const fs::path installed = (executable.parent_path() / KORVAX_MODULES_FROM_BIN / file).lexically_normal();
    const fs::path& path = fs::exists(beside, ec) ? beside : installed;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, last_load_error()};
    const void* table = ::dlsym(handle, table_name);
    if (table == nullptr) return {nullptr, last_load_error()};
    return {table, {}};  // loaded for the rest of the process
}

template <class Table>
const Table* find(const char* file, const char* table_name, const char* what, std::string& error) {
    static const Loaded loaded = load(file, table_name);
    if (loaded.table == nullptr) error = std::string(what) + " cannot be loaded: " + loaded.error;
    return static_cast<const Table*>(loaded.table);
}

const PngModule* png_module(std::string& error) {
    return find<PngModule>("korvax-png.so", "korvax_png_module", "the PNG writer", error);
}
}  // namespace

bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error) {
    const PngModule* png = png_module(error);
    return png != nullptr && png->write_png(path, frame, error);
}

bool encode_png_fast(const pc::Frame& frame, std::vector<uint8_t>& png, std::string& error) {
    const PngModule* module = png_module(error);
    return module != nullptr && module->encode_png_fast(frame, png, error);
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoSettings& settings, const VideoFormat& format,
                                                   int64_t start_ps, const pc::Frame& on_screen, Pace pace,
                                                   std::string& error) {
    const auto* video = find<VideoModule>("korvax-video.so", "korvax_video_module", "the video writer", error);
    if (video == nullptr) return nullptr;
    return video->open(settings, format, start_ps, on_screen, pace, error);
}

int run_window(const HostOptions& options, const pc::Program& program, std::FILE* out, std::FILE* err) {
    std::string error;
    const auto* window = find<WindowModule>("korvax-window.so", "korvax_window_module", "the window", error);
    if (window == nullptr) {
        std::fprintf(err, "korvax: %s; run it with --headless instead.\n", error.c_str());
        return status_no_display;
    }
    return window->run_window(options, program, out, err);
}

}  // namespace host
