#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The straight line from (x1, y1) to (x2, y2), both ends included, on the
// page at byte offset `page`. Not clipped: callers keep it inside the page.
void modex_line(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t page);

}  // namespace korvax
