/*
 * Builds a PCX file in memory from an indexed picture and hands the bytes to the shared output
 * writer. The header, the coded rows, the marker and the palette are joined in that order, and
 * nothing may follow the palette because readers look for it 769 bytes before the end. The pixel
 * coder can also be called alone, so that a caller can measure the coded size first.
 */
#include "pcx_writer.h"

#include "common/output_writer.h"

namespace picture_tools {

namespace {
constexpr size_t header_bytes = 128;
constexpr uint8_t palette_marker = 0x0C;

// Low byte first, as PCX wants: 320 is stored as 0x40, 0x01.
void put16(std::vector<uint8_t>& bytes, size_t at, int value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> header(const IndexedImage& image) {
    std::vector<uint8_t> h(header_bytes, 0);
    h[0] = 0x0A;  // manufacturer
    h[1] = 5;     // version 3.0, with a 256-colour palette at the end
    h[2] = 1;     // run-length coded
    h[3] = 8;     // bits per pixel
    // The window's last column and row, counted from 0: 319 and 199 for 320 x 200.
    put16(h, 8, image.width - 1);
    put16(h, 10, image.height - 1);
    put16(h, 12, image.width);  // resolution fields: the screen's own
    put16(h, 14, image.height);
    h[65] = 1;                  // one plane
    put16(h, 66, image.width);  // bytes per line
    put16(h, 68, 1);            // colour palette
    put16(h, 70, image.width);
    put16(h, 72, image.height);
    return h;
}
}  // namespace

std::vector<uint8_t> encode_pcx_pixels(const IndexedImage& image) {
    std::vector<uint8_t> coded;
    const size_t line = size_t(image.width);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + size_t(y) * line;
        for (size_t x = 0; x < line;) {
            // A run stops at the row's end and at 63, the most that six bits hold: 100 equal
            // pixels become runs of 63 and 37.
            size_t run = 1;
            while (x + run < line && run < 63 && row[x + run] == row[x]) ++run;
            // A byte with both top bits set reads as a count, so a lone 0xC5 is written as 0xC1
            // 0xC5, while a lone 0x05 stays one byte.
            if (run > 1 || row[x] >= 0xC0) coded.push_back(static_cast<uint8_t>(0xC0 | run));
            coded.push_back(row[x]);
            x += run;
        }
    }
    return coded;
}

std::vector<uint8_t> encode_pcx(const IndexedImage& image) {
    std::vector<uint8_t> file = header(image);
    const std::vector<uint8_t> coded = encode_pcx_pixels(image);
    file.insert(file.end(), coded.begin(), coded.end());
    file.push_back(palette_marker);
    file.insert(file.end(), image.palette.begin(), image.palette.end());
    return file;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    if (common::write_output_file(path, bytes, error)) return true;
    error = "cannot write " + path + ": " + error;
    return false;
}

}  // namespace picture_tools
