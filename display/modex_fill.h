#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// Columns x1 up to but not including x2, rows y1 up to but not including y2,
// on the page at byte offset `page`. Not clipped.
void modex_fill_rect(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page, uint8_t colour);

// Row y from left up to but not including right, cut to the clip rectangle.
// The sequencer's index must already stand at the map mask.
void modex_fill_span(pc::Cpu& m, int16_t left, int16_t right, int16_t y, uint8_t colour, uint16_t page);

// A triangle cut to the clip rectangle. Row y is covered for top < y <= bottom,
// from ceil of the left edge's x to ceil of the right edge's x inclusive, when
// the two differ; so the vertices' order does not matter, and triangles that
// share an edge leave no gap between them.
void modex_fill_triangle(pc::Cpu& m, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                         uint8_t colour, uint16_t page);

}  // namespace korvax
