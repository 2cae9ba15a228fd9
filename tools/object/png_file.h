#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tools {

// Writes 8-bit RGB pixels, row by row, as a PNG; false when the file cannot be written.
bool write_png(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace tools
