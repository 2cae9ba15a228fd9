#include "display/modex_fill.h"
#include "display/span_row.h"

namespace korvax {

namespace {
using video_window::MapMask;
using video_window::pixel_offset;
using video_window::store;

// One row of byte offsets from `first`: the first under its mask, `extra`
// more after it, of which the last has the right-edge mask and those between all four planes.
struct RowBytes {
    uint8_t first_mask;
    uint8_t last_mask;
    int extra;

    RowBytes(int left, int right)
        : first_mask(left_edge_masks[static_cast<size_t>(left & 3)]),
          last_mask(right_edge_masks[static_cast<size_t>(right & 3)]),
          extra((right - 1 - (left & ~3)) >> 2) {
        if (extra == 0) first_mask &= last_mask;
    }

    void write(pc::Cpu& m, MapMask& mask, uint16_t first, uint8_t colour) const {
        mask.set(first_mask);
        store(m, first, colour);
        if (extra < 1) return;
        const auto between = static_cast<uint32_t>(extra - 1);
        const auto after = static_cast<uint16_t>(first + 1);
        if (between != 0) {
            mask.set(0x0F);
            // The span filler's words of colour * 257 and a byte for an odd count are these bytes, in this order.
            video_window::store_run(m, after, colour, between);
        }
        mask.set(last_mask);
        store(m, static_cast<uint16_t>(after + between), colour);
    }
};
}  // namespace

void modex_fill_rect(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page, uint8_t colour) {
    MapMask mask = MapMask::select(m);
    if (x2 <= x1 || y2 <= y1) return;
    const RowBytes row(x1, x2);
    uint16_t first = pixel_offset(page, x1, y1);
    for (int y = y1; y < y2; ++y, first = static_cast<uint16_t>(first + modex_screen.bytes_per_line)) {
        row.write(m, mask, first, colour);
    }
}

void fill_span_row(pc::Cpu& m, MapMask& mask, int left, int right, int y, uint8_t colour, uint16_t page) {
    if (clip_span_row(left, right, y)) RowBytes(left, right).write(m, mask, pixel_offset(page, left, y), colour);
}

void modex_fill_span(pc::Cpu& m, int16_t left, int16_t right, int16_t y, uint8_t colour, uint16_t page) {
    MapMask mask = MapMask::selected(m);
    fill_span_row(m, mask, left, right, y, colour, page);
}

}  // namespace korvax
