#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace picture_tools {

// Reads any PNG, composed over black when it has transparency. False with
// `error` set when it is no PNG, cannot be read or is too large to handle
// (above 16 megapixels).
bool read_png(const std::string& path, RgbImage& image, std::string& error);
// Written through common::OutputWriter; false with "cannot write PATH: why" in `error`.
bool write_png(const std::string& path, const RgbImage& image, std::string& error);
// Interleaved 8-bit RGBA, rows top to bottom, as a PNG with transparency.
bool write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string& error);

}  // namespace picture_tools
