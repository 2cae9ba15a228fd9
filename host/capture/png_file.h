#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/frame.h"

namespace host {

// Saves a frame as an 8-bit RGB PNG; false with a reason when it cannot.
bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error);

// The same picture as an 8-bit RGB PNG in memory, compressed for speed (zlib
// level 1, rows unfiltered): a larger file, made several times faster.
bool encode_png_fast(const pc::Frame& frame, std::vector<uint8_t>& png, std::string& error);

}  // namespace host
