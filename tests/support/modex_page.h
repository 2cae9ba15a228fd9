#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "display/modex_screen.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"

namespace test {

// Pixel (x, y) of an unchained page as the planes hold it.
inline uint8_t page_pixel(pc::Machine& m, uint16_t page, int x, int y) {
    const auto offset = static_cast<uint16_t>(page + y * korvax::modex_screen.bytes_per_line + (x >> 2));
    return m.vga().memory().plane_byte(x & 3, offset);
}

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// The pixels of a page's first `width` columns and `height` rows that are not colour 0.
inline PixelSet drawn_pixels(pc::Machine& m, uint16_t page, int width, int height) {
    PixelSet drawn;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (page_pixel(m, page, x, y) != 0) drawn.insert({x, y});
        }
    }
    return drawn;
}

// Bytes of all four planes that are not 0.
inline int nonzero_plane_bytes(pc::Machine& m) {
    int count = 0;
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t o = 0; o < 0x10000; ++o)
            count += m.vga().memory().plane_byte(plane, static_cast<uint16_t>(o)) != 0;
    }
    return count;
}

}  // namespace test
