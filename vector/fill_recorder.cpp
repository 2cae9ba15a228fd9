/*
 * Appends the calls of both fillers to one shared log through keep.
 */
#include "vector/fill_recorder.h"

namespace korvax::fill_recorder {

ModexScreen modex_screen;

namespace {
FillLog recorded;

void keep(const FillCall& call) {
    // A full log holds on to its earliest 4096 calls and just counts the later ones.
    if (recorded.count == log_capacity) {
        ++recorded.dropped;
        return;
    }
    recorded.calls[recorded.count++] = call;
}
}  // namespace

const FillLog& fill_log() { return recorded; }

// Old entries stay in the array; only those below count are valid.
void clear_fill_log() {
    recorded.count = 0;
    recorded.dropped = 0;
}

void modex_fill_triangle(pc::Machine&, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                         uint8_t colour, uint16_t page) {
    keep({FillCall::Kind::triangle, {x0, y0, x1, y1, x2, y2}, colour, page});
}

void modex_fill_rect(pc::Machine&, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page, uint8_t colour) {
    // The unused last pair is zeroed, so equal rectangles compare equal.
    keep({FillCall::Kind::rect, {x1, y1, x2, y2, 0, 0}, colour, page});
}

}  // namespace korvax::fill_recorder
