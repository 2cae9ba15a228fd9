#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// One picture as the VGA scanned it out at the start of a vertical retrace:
// what a monitor would show for that refresh, in host colours.
struct Frame {
    uint64_t number = 0;         // counts every retrace since power-on, from 0
    int64_t time_ps = 0;         // emulated time of the retrace start
    int width = 0;               // pixels as the mode addresses them (320 in mode 13h, 720 in text mode)
    int height = 0;              // displayed rows after line doubling (200 in mode 13h, 400 in text mode)
    std::vector<uint8_t> rgb;    // width * height pixels, 3 bytes each (RGB888), row by row
    uint16_t start_address = 0;  // the CRT controller's display start latched for this refresh
    uint8_t pel_panning = 0;     // the attribute controller's horizontal pel panning in effect
    uint64_t pixel_hash = 0;     // pixel_hash(rgb): 64-bit XXH3 (0 where a host asks for none)

    // The frame's pixels differ from the previous frame's only when this moves.
    uint64_t revision = 0;
};

// The hash the frame log carries for a frame's pixels: xxHash's 64-bit XXH3, seed 0.
uint64_t pixel_hash(const uint8_t* bytes, size_t count);

}  // namespace pc
