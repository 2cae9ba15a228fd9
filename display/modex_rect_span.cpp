#include <algorithm>
#include <array>
#include <span>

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

    // Needs right > left. With left 5 and right 14 the masks are 0x0E and 0x03 and extra is (13 -
    // 4) >> 2 = 2: pixels 5-7, 8-11 and 12-13.
    RowBytes(int left, int right)
        : first_mask(left_edge_masks[static_cast<size_t>(left & 3)]),
          last_mask(right_edge_masks[static_cast<size_t>(right & 3)]),
          extra((right - 1 - (left & ~3)) >> 2) {
        // Both edges fall in one byte here, so the masks combine: left 5 and right 7 give 0x0E &
        // 0x07 = 0x06, pixels 5 and 6 alone.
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

// Rows a rectangle hands to Memory at a time, each mask written once for them.
constexpr int rect_batch_rows = 1024;

// A rectangle reaches each plane of each byte once, so nothing shows the
// order of its stores: they go by mask, as a row would make them (the left
// edge bytes, the whole bytes between, the right edge bytes), each mask once
// for a batch of rows. An edge of all four planes joins the row's run, and
// runs that meet (rows the whole width of a line) are one.
void modex_fill_rect(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page, uint8_t colour) {
    MapMask mask = MapMask::select(m);
    if (x2 <= x1 || y2 <= y1) return;
    const RowBytes row(x1, x2);
    const bool left_alone = row.first_mask != 0x0F;
    const bool right_alone = row.extra >= 1 && row.last_mask != 0x0F;
    const int run_first = left_alone ? 1 : 0;
    const int run_count = std::max((right_alone ? row.extra : row.extra + 1) - run_first, 0);
    const uint16_t bytes_per_line = modex_screen.bytes_per_line;
    pc::Memory& memory = m.memory();
    std::array<uint16_t, rect_batch_rows> left_bytes;
    std::array<uint16_t, rect_batch_rows> right_bytes;
    std::array<pc::Memory::Run, rect_batch_rows> runs;
    uint16_t first = pixel_offset(page, x1, y1);
    for (int y = y1; y < y2;) {
        const int rows = std::min(y2 - y, rect_batch_rows);
        size_t run_end = 0;
        for (int i = 0; i < rows; ++i, first = static_cast<uint16_t>(first + bytes_per_line)) {
            left_bytes[static_cast<size_t>(i)] = first;
            right_bytes[static_cast<size_t>(i)] = static_cast<uint16_t>(first + row.extra);
            if (run_count == 0) continue;
            const auto offset = static_cast<uint16_t>(first + run_first);
            pc::Memory::Run& last = runs[run_end == 0 ? 0 : run_end - 1];
            if (run_end != 0 && static_cast<uint16_t>(last.offset + last.count) == offset &&
                last.count + run_count <= 0xFFFF) {
                last.count = static_cast<uint16_t>(last.count + run_count);
            } else {
                runs[run_end++] = {offset, static_cast<uint16_t>(run_count)};
            }
        }
        const auto count = static_cast<size_t>(rows);
        if (left_alone) {
            mask.set(row.first_mask);
            memory.store_each(video_segment, std::span(left_bytes.data(), count), colour);
        }
        if (run_end != 0) {
            mask.set(0x0F);
            memory.fill_each(video_segment, std::span(runs.data(), run_end), colour);
        }
        if (right_alone) {
            mask.set(row.last_mask);
            memory.store_each(video_segment, std::span(right_bytes.data(), count), colour);
        }
        y += rows;
    }
}

void fill_span_row(pc::Cpu& m, MapMask& mask, int left, int right, int y, uint8_t colour, uint16_t page) {
    if (clip_span_row(left, right, y)) RowBytes(left, right).write(m, mask, pixel_offset(page, left, y), colour);
}

// Writes the data port only, so the sequencer index must already select the map mask.
void modex_fill_span(pc::Cpu& m, int16_t left, int16_t right, int16_t y, uint8_t colour, uint16_t page) {
    MapMask mask = MapMask::selected(m);
    fill_span_row(m, mask, left, right, y, colour, page);
}

}  // namespace korvax
