#pragma once

#include <cstdint>

#include "pc/pc.h"

// The renderer's only two ways onto the screen, both on the hidden page: the
// display's triangle filler for the faces and its rectangle filler for the erase.
namespace korvax {

void fill_triangle_on_hidden_page(pc::Cpu& m, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                  uint8_t colour);
// Columns x1 up to but not including x2, rows y1 up to but not including y2.
void fill_rect_on_hidden_page(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

}  // namespace korvax
