#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // or RGBA
};

// An 8-bit RGB picture (RGBA with `alpha`) from a PNG file; empty when it cannot be read.
inline Picture read_png(const std::filesystem::path& path, bool alpha = false) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

}  // namespace test
