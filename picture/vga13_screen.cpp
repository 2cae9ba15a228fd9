/*
 * Builds a whole frame in a host buffer and writes it to the screen segment as one block, and maps
 * pixel coordinates to addresses there.
 */
#include "picture/vga13_screen.h"

#include <vector>

namespace korvax {

void vga13_clear(pc::Cpu& m, uint16_t pattern) {
    std::vector<uint8_t> words(screen_bytes);
    for (size_t i = 0; i < words.size(); i += 2) {
        words[i] = static_cast<uint8_t>(pattern);
        words[i + 1] = static_cast<uint8_t>(pattern >> 8);
    }
    m.memory().write_block(pc::FarPtr(screen_segment, 0), words);
}

// Coordinates are not checked; the last pixel, (319, 199), lands at offset 63999.
pc::FarPtr vga13_pixel_address(int16_t x, int16_t y) {
    return pc::FarPtr(screen_segment, static_cast<uint16_t>(x + screen_width * y));
}

}  // namespace korvax
