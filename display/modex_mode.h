#pragma once

#include <cstdint>

#include "display/modex_screen.h"
#include "pc/pc.h"

namespace korvax {

// Sets unchained mode 0-13 over BIOS mode 13h with a logical width in pixels
// (never narrower than the mode, rounded down to a multiple of 8). Returns the
// bytes one screen takes per plane, or -1 for a mode outside 0-13, which leaves
// the adapter alone. The screen state starts from zero either way.
int16_t modex_set_mode(pc::Cpu& m, int16_t mode, int16_t logical_width);
// The width step of the mode set: CRT offset, bytes_per_line, lines and clip rectangle.
int16_t modex_set_logical_width(pc::Cpu& m, int16_t requested);
// Two pages of page_height lines (at most half the lines available): the
// first shown, the second hidden. Once per mode set; later calls do nothing.
void modex_set_double_buffer(int16_t page_height);
// Exchanges the pages and shows the new visible one from the logical screen
// position (x, y) at the next vertical retrace; returns once it has begun.
void modex_flip_page(pc::Cpu& m, int16_t x, int16_t y);
// Clears video memory and sets BIOS text mode 03h; the screen state stays.
void modex_restore_text_mode(pc::Cpu& m);
// All four planes to zero, after the end of a vertical retrace.
void modex_clear_video_memory(pc::Cpu& m);

}  // namespace korvax
