#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

namespace pc {

// What the program wrote to the VGA since it was last taken: which registers,
// which DAC entries, and which bytes of which planes. Kept only while a view
// of the PC's insides watches.
struct VgaWatch {
    static constexpr uint8_t zero_shift = 4;

    // Per byte offset: bits 0-3 the planes written, bits 4-7 the planes a write left at zero.
    std::vector<uint8_t> planes = std::vector<uint8_t>(0x10000, 0);
    uint32_t crtc = 0;  // bit n: register n
    uint32_t sequencer = 0;
    uint32_t graphics = 0;
    uint32_t attribute = 0;
    bool misc_output = false;
    std::bitset<256> dac;

    void clear() {
        std::fill(planes.begin(), planes.end(), 0);
        crtc = sequencer = graphics = attribute = 0;
        misc_output = false;
        dac.reset();
    }
};

}  // namespace pc
