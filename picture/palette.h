#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "picture/palette_type.h"

namespace korvax {

// The colours of the running range fades.
extern Palette fade_work_palette;

// Returns at the start of the next vertical retrace, even when called inside one.
void vga_wait_retrace(pc::Cpu& m);

// Entries first to first + count - 1; nothing at all unless 0 <= first and first + count <= 256.
// Each entry is written or read with interrupts masked around its four port accesses.
void dac_write_range(pc::Cpu& m, int16_t first, int16_t count, const Palette& palette);
void dac_read_range(pc::Cpu& m, int16_t first, int16_t count, Palette& palette);
void dac_black_range(pc::Cpu& m, int16_t first, int16_t count);

// All 256 entries, interrupts left as they are.
void dac_write_all(pc::Cpu& m, const Palette& palette);
void dac_read_all(pc::Cpu& m, Palette& palette);
void dac_set_entry(pc::Cpu& m, uint16_t entry, uint16_t red, uint16_t green, uint16_t blue);

// All 256 entries from black up to the target, or from the DAC down to black,
// in 64 steps of `retraces_per_step` retraces.
void palette_fade_in(pc::Cpu& m, const Palette& target, int16_t retraces_per_step);
void palette_fade_out(pc::Cpu& m, int16_t retraces_per_step);

// A range from black up to the target, or from the DAC down to black, in 64
// steps of two retraces, half of the range written after each.
void dac_fade_in_range(pc::Cpu& m, int16_t first, int16_t count, const Palette& target);
void dac_fade_out_range(pc::Cpu& m, int16_t first, int16_t count);

// The BIOS mode switches: 320 x 200 in 256 colours, and 80 x 25 colour text.
void vga13_set_mode(pc::Cpu& m);
void text_set_mode(pc::Cpu& m);

}  // namespace korvax
