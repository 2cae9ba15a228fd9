#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexed_image.h"

namespace picture_tools {

// The largest coded pixel data the intro's picture loader takes.
constexpr size_t max_pcx_coded_bytes = 65535;

// A 256-colour PCX file: the 128-byte header, the pixels coded row by row
// with the run-length rule (runs of up to 63; a single byte of 192 or more
// as a run of one), the marker 0x0C and the 768-byte palette.
std::vector<uint8_t> encode_pcx(const IndexedImage& image);
// The coded pixel data alone.
std::vector<uint8_t> encode_pcx_pixels(const IndexedImage& image);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace picture_tools
