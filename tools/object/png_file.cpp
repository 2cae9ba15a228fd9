/*
 * Writes the pixels through libpng's simplified API; rgb must hold width * height * 3 bytes, as a
 * row stride of 0 means rows packed without padding.
 */
#include "tools/object/png_file.h"

#include <png.h>

#include <cstdio>

namespace tools {

bool write_png(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

}  // namespace tools
