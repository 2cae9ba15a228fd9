#pragma once

#include <filesystem>
#include <string>

#include "pc/core/frame.h"

namespace host {

// Saves a frame as an 8-bit RGB PNG; false with a reason when it cannot.
bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error);

}  // namespace host
