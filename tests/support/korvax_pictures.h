#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/pcx_fixture.h"
#include "support/test_machine.h"

namespace test {

// Two small pictures for runs of the whole program: the end picture in bands
// across, the opening picture in stripes down, both over a palette of greys
// on blue. Each entry e is (e / 4, e / 4, 63) on the DAC.
inline uint8_t end_picture_colour(int, int y) { return static_cast<uint8_t>(10 + y / 4); }
inline uint8_t opening_picture_colour(int x, int) { return static_cast<uint8_t>(100 + x / 8); }
inline std::array<uint8_t, 3> small_picture_dac(uint8_t e) {
    return {static_cast<uint8_t>(e / 4), static_cast<uint8_t>(e / 4), 63};
}

template <typename Colour>
std::vector<uint8_t> small_picture_file(Colour colour) {
    std::vector<uint8_t> pixels(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[static_cast<size_t>(y * 320 + x)] = colour(x, y);
    }
    std::vector<uint8_t> palette(768);
    for (size_t e = 0; e < 256; ++e) {
        palette[e * 3] = palette[e * 3 + 1] = static_cast<uint8_t>(e);
        palette[e * 3 + 2] = 255;
    }
    return pcx_file(pcx_encode(pixels), palette);
}

// Both pictures, where a run of the whole program reads them.
inline void put_korvax_pictures(const TempDir& dir) {
    dir.write("KORVAX.004", small_picture_file(end_picture_colour));
    dir.write("KORVAX.002", small_picture_file(opening_picture_colour));
}

}  // namespace test
