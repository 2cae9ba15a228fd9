#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace picture_tools {

// A 256-colour picture as the VGA shows it: an index a pixel and a palette
// of 8-bit components that a shift by two turns into the DAC's 6 bits.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};

    // What the VGA scans out: each component to 6 bits, then v * 255 / 63.
    RgbImage to_rgb() const;
};

struct QuantizeOptions {
    int max_colours = 256;
    float dither_level = 0.0f;  // 0 none, 1 full error diffusion
};

// Picks a palette with libimagequant and maps the picture onto it. Entries
// are ordered by how often they are used, most first; components are 6-bit
// values widened to 8 bits. Nullopt with `error` set on failure.
std::optional<IndexedImage> quantize(const RgbImage& image, const QuantizeOptions& options, std::string& error);

}  // namespace picture_tools
