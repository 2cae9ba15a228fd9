/*
 * Checks that the pixel buffer fits the picture's size, then has libpng's simplified API write it
 * in one call.
 */
#include "host/png_file.h"

#include <png.h>

#include <cstring>

namespace host {

bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error) {
    // libpng gets only a pointer, so the length must be exact: 640 by 400 needs 768000 bytes, and
    // fewer would be read past the end.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3) {
        error = "there is no picture to save";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace host
