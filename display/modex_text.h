#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// Which of the video BIOS's character sets text is drawn with, and how.
struct ModexTextState {
    pc::FarPtr font_8x8;   // characters 0-127
    pc::FarPtr font_8x14;  // characters 0-255
    pc::FarPtr current_font;
    uint8_t cell_height = 0;                   // rows per glyph, one byte each, leftmost pixel in bit 7
    uint8_t cell_width = 0;                    // the advance in pixels
    const uint8_t* row_translation = nullptr;  // 256 bytes every non-zero row byte goes through
};

extern ModexTextState modex_text_state;

// Asks the BIOS where its 8 x 8 and 8 x 14 sets are and selects the 8 x 8 one. Any mode will do.
void modex_text_init(pc::Cpu& m);
// 1: the 8 x 14 set; 0: the 8 x 8 set.
void modex_select_font(int16_t font);
// Draws the set pixels of a glyph with its top-left corner at (x, y), leaving
// the others as they are; returns the advance. Not clipped.
uint8_t modex_draw_char(pc::Cpu& m, uint8_t c, int16_t x, int16_t y, uint16_t page, uint8_t colour);
// Formats as printf does, into 100 bytes (longer text is cut to 99
// characters), and draws the text on one line from (x, y).
void modex_printf(pc::Cpu& m, int16_t x, int16_t y, uint16_t page, uint8_t colour, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

}  // namespace korvax
