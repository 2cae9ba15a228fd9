/*
 * Forwards fills to the display, reading the hidden page's offset at each call, so a change of
 * page takes effect with the next fill.
 */
#include "vector/page_fill.h"

#include "display/modex_fill.h"
#include "display/modex_screen.h"

namespace korvax {

void fill_triangle_on_hidden_page(pc::Cpu& m, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                  uint8_t colour) {
    modex_fill_triangle(m, x0, y0, x1, y1, x2, y2, colour, modex_screen.hidden_page_offset);
}

void fill_rect_on_hidden_page(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    modex_fill_rect(m, x1, y1, x2, y2, modex_screen.hidden_page_offset, colour);
}

}  // namespace korvax
