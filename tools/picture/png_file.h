#pragma once

#include <string>

#include "rgb_image.h"

namespace picture_tools {

// Reads any PNG, composed over black when it has transparency. False with
// `error` set when it is no PNG, cannot be read or is too large to handle.
bool read_png(const std::string& path, RgbImage& image, std::string& error);
bool write_png(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace picture_tools
