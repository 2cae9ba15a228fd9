#include "host/capture/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/output_writer.h"

namespace host {

namespace {
bool has_picture(const pc::Frame& frame, std::string& error) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3) {
        error = "there is no picture to save";
        return false;
    }
    return true;
}

// What the encoder's callbacks reach: plain data only, since libpng leaves
// encode() by longjmp on an error and would skip any destructor on the way.
struct Encoding {
    std::vector<uint8_t>* out;
    char message[128];
    bool out_of_memory;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* e = static_cast<Encoding*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// No exception may cross libpng's frames: a failed append is noted and ends the encoding afterwards.
void on_write(png_structp png, png_bytep data, size_t length) {
    auto* e = static_cast<Encoding*>(png_get_io_ptr(png));
    if (e->out_of_memory) return;
    try {
        e->out->insert(e->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        e->out_of_memory = true;
    }
}

void on_flush(png_structp) {}

bool encode(const pc::Frame& frame, png_bytepp rows, Encoding& e) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &e, on_write, on_flush);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

// Encoded in memory and then written as a whole, so that a file which cannot
// be written is never removed (libpng's own file writer removes its target on
// a failure, whatever it was).
bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error) {
    if (!has_picture(frame, error)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> png;
    if (png_image_write_get_memory_size(image, size, 0, frame.rgb.data(), 0, nullptr) != 0) {
        png.resize(size);
        if (png_image_write_to_memory(&image, png.data(), &size, 0, frame.rgb.data(), 0, nullptr) == 0) size = 0;
    }
    if (size == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    png.resize(size);
    return common::write_output_file(path, png, error);
}

bool encode_png_fast(const pc::Frame& frame, std::vector<uint8_t>& png, std::string& error) {
    if (!has_picture(frame, error)) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(frame.height));
    const size_t stride = static_cast<size_t>(frame.width) * 3;
    // libpng only reads the rows.
    auto* pixels = const_cast<uint8_t*>(frame.rgb.data());
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels + y * stride;
    png.clear();
    png.reserve(frame.rgb.size() / 8);
    Encoding e{&png, {}, false};
    if (!encode(frame, rows.data(), e) || e.out_of_memory) {
        error = e.message[0] != '\0' ? e.message : "out of memory";
        return false;
    }
    return true;
}

}  // namespace host
