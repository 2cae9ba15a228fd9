/*
 * Moves pictures between PNG files and 8-bit pixel arrays through libpng's simplified interface.
 * Reading checks the size from the header before any pixel memory is taken, then has libpng
 * convert whatever the file holds to RGB. Both writers share one routine that encodes in memory
 * first, so the output file is touched only once the encoding has succeeded.
 */
#include "png_file.h"

#include <png.h>

#include <vector>

#include "common/output_writer.h"

namespace picture_tools {

namespace {
// The two limits work together: 16384 x 1024 is exactly 2^24 pixels and passes, while 16384 x 1025
// does not.
constexpr png_uint_32 max_side = 16384;
// 16 megapixels (2^24): a picture for a 320 x 200 screen needs far fewer, and each takes some 50 bytes on the way.
constexpr uint64_t max_pixels = 4096ull * 4096;
}

bool read_png(const std::string& path, RgbImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // On failure libpng has already released its own state and left the reason in `message`.
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    // From here until the read is finished, an early return must free the image itself.
    if (png.width == 0 || png.height == 0 || png.width > max_side || png.height > max_side) {
        png_image_free(&png);
        error = "the picture is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " pixels; at most " + std::to_string(max_side) + " a side can be read";
        return false;
    }
    if (static_cast<uint64_t>(png.width) * png.height > max_pixels) {
        png_image_free(&png);
        error = "the picture is " + std::to_string(png.width) + " x " + std::to_string(png.height) + ", " +
                std::to_string(static_cast<uint64_t>(png.width) * png.height) +
                " pixels; at most 16 megapixels (4096 x 4096, 16777216 pixels) are read: make it smaller first";
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: three
    // bytes a pixel, so 4096 x 4096 needs 50331648 bytes.
    png.format = PNG_FORMAT_RGB;
    const png_color black{0, 0, 0};
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    // The format has no alpha, so libpng blends transparent pixels onto `black`. A row stride of 0
    // means rows without padding.
    if (!png_image_finish_read(&png, &black, rgb.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    image = RgbImage::from_rgb8(static_cast<int>(png.width), static_cast<int>(png.height), rgb);
    return true;
}

namespace {
// `pixels` must hold height rows of width pixels in `format`, without padding.
bool write_pixels(const std::string& path, int width, int height, png_uint_32 format, const uint8_t* pixels,
                  std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    // Made in memory and written as a whole: libpng's own file writer removes its target when it fails.
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    // The first pass only measures and the second one encodes. A size of 0 afterwards marks a
    // failure of either.
    if (png_image_write_get_memory_size(png, size, 0, pixels, 0, nullptr) != 0) {
        bytes.resize(size);
        if (png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, nullptr) == 0) size = 0;
    }
    if (size == 0) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    bytes.resize(size);
    if (!common::write_output_file(path, bytes, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return true;
}
}  // namespace

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
    const std::vector<uint8_t> rgb = image.to_rgb8();
    return write_pixels(path, image.width(), image.height(), PNG_FORMAT_RGB, rgb.data(), error);
}

// `rgba` needs width x height x 4 bytes; its length is not checked here.
bool write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string& error) {
    return write_pixels(path, width, height, PNG_FORMAT_RGBA, rgba.data(), error);
}

}  // namespace picture_tools
