#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/frame.h"

// The PNG writer as a module of korvax's own, loaded when a run first saves
// a picture: its functions, by their signatures, in one table under a C name.
namespace host {
struct PngModule {
    bool (*write_png)(const std::filesystem::path& path, const pc::Frame& frame, std::string& error);
    bool (*encode_png_fast)(const pc::Frame& frame, std::vector<uint8_t>& png, std::string& error);
};
}  // namespace host

extern "C" const host::PngModule korvax_png_module;
