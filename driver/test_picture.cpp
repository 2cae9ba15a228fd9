/*
 * Sets the video mode, then writes each pixel once as a palette index straight into video memory.
 */
#include "driver/test_picture.h"

#include "pc/pc.h"

namespace korvax {

namespace {
constexpr uint16_t video_segment = 0xA000;

void plot(pc::Cpu& m, int x, int y, uint8_t color) {
    // The last pixel gives 199 * 320 + 319 = 63999, so the offset fits 16 bits.
    m.memory().write8(pc::FarPtr(video_segment, static_cast<uint16_t>(y * 320 + x)), color);
}
}  // namespace

int run_test_picture(pc::Cpu& m) {
    pc::bios_set_video_mode(m, 0x13);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool frame = x < 2 || x >= 318 || y < 2 || y >= 198;
            uint8_t color = static_cast<uint8_t>(x / 20);             // sixteen bars of 20 pixels
            // x = 319 gives 16 + 15 = 31.
            if (y >= 120) color = static_cast<uint8_t>(16 + x / 20);  // the grey ramp
            plot(m, x, y, frame ? 15 : color);
        }
    }
    pc::bios_read_key(m);
    return 0;
}

}  // namespace korvax
