/*
 * Draws the video memory part of the x-ray panel from a snapshot. When the pages are known, both
 * are drawn side by side; otherwise the whole memory is folded into columns. Either way draw_rows
 * turns cells into pixels through the DAC colours, and a strip mapping all of memory is added
 * last. Where the picture is too large, one `step` thins out pixels and rows alike, so marks and
 * outlines have to be divided by the same step.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "host/xray/xray_panel.h"

namespace host {

namespace {
namespace layout = panel_layout;
namespace colours = panel_colours;

// Four pixels an address: the four planes' bytes at the offset it reaches.
int row_pixels(const pc::VideoSnapshot& v) { return std::max(v.offset_units, 1) * 4; }

// A cell is four bytes, one a plane, and cell_offset turns the display's address into the cell's
// place. The byte found is an index into the DAC's colours.
Rgb pixel_at(const pc::VideoSnapshot& v, uint32_t address, int plane) {
    const uint8_t index = v.cells[static_cast<size_t>(v.cell_offset(address)) * 4 + static_cast<size_t>(plane)];
    return v.dac_rgb[index];
}

// Rows of memory from `first_row` on, every `step`th pixel and row, into a w x h area at (x, y).
void draw_rows(const pc::VideoSnapshot& v, uint32_t first_address, int rows, int step, int x, int y, int w, int h,
               Canvas& canvas) {
    const int units = std::max(v.offset_units, 1);
    const int pixels = row_pixels(v);
    // Clipped to the canvas and to the samples there are, rounded up: 320 pixels at step 3 make
    // 107. The pointer writes below depend on this, as they check nothing.
    w = std::min({w, canvas.width() - x, (pixels + step - 1) / step});
    h = std::min({h, canvas.height() - y, (rows + step - 1) / step});
    for (int oy = 0; oy < h; ++oy) {
        // A row is `units` addresses long, so at step 2 and 80 units the next row drawn starts 160
        // addresses on.
        const uint32_t row_address = first_address + static_cast<uint32_t>(oy * step * units);
        uint8_t* out = canvas.row(y + oy) + 3 * x;
        // Byte mode, every pixel, inside the planes: the row's cells lie one after the other.
        if (step == 1 && v.address_shift == 0 && (row_address & 0xFFFF) + static_cast<uint32_t>(w + 3) / 4 <= 0x10000) {
            // The four planes' bytes are neighbouring pixels, so ox runs straight through the
            // cells. A width of 320 needs 80 cells: a row at FFC0 has only 64 before the end of
            // the planes and takes the slower loop below, which looks up each address.
            const uint8_t* cells = &v.cells[static_cast<size_t>(row_address & 0xFFFF) * 4];
            for (int ox = 0; ox < w; ++ox, out += 3) {
                const Rgb& c = v.dac_rgb[cells[ox]];
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            }
            continue;
        }
        for (int ox = 0; ox < w; ++ox, out += 3) {
            const int px = ox * step;
            // Pixel 9 is plane 1 of the third address: 9 / 4 is 2 and 9 & 3 is 1.
            const Rgb c = pixel_at(v, row_address + static_cast<uint32_t>(px / 4), px & 3);
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        }
    }
}

void draw_start_mark(int x, const Rgb& colour, Canvas& canvas) {
    // A small arrow in the label row, pointing down at the first pixel shown.
    for (int i = 0; i < 4; ++i) canvas.fill(x - 3 + i, 4 + i, 7 - 2 * i, 1, colour);
}

void draw_pages(const pc::VideoSnapshot& v, const PageFacts& pages, Canvas& canvas) {
    const int units = std::max(v.offset_units, 1);
    const int pixels = row_pixels(v);
    // The smallest step at which a page fits both ways, the same for both so that its proportions
    // hold.
    const int step = std::max({1, (pixels + layout::page_width - 1) / layout::page_width,
                               (v.display_rows + layout::memory_height - 1) / layout::memory_height});
    for (int p = 0; p < 2; ++p) {
        const int x = p * layout::page_width;
        draw_rows(v, pages.start[static_cast<size_t>(p)], v.display_rows, step, x, layout::memory_y, layout::page_width,
                  layout::memory_height, canvas);
        const bool visible = p == pages.visible;
        const bool drawn = p == pages.drawn;
        char label[40];
        std::snprintf(label, sizeof label, "%04X%s%s", pages.start[static_cast<size_t>(p)], visible ? " visible" : "",
                      drawn ? " drawn" : "");
        // The 12 pixels before the label leave room for the start arrow when it stands at the
        // page's left edge.
        canvas.text(x + 12, 1, label, visible ? colours::visible : drawn ? colours::drawn : colours::dim);
        // The two bars have rows of their own, so a page that is both visible and drawn shows
        // both.
        if (visible) canvas.fill(x, layout::page_bars_y, layout::page_width, 3, colours::visible);
        if (drawn) canvas.fill(x, layout::page_bars_y + 3, layout::page_width, 3, colours::drawn);
    }
    // The display start within the visible page: a row below its first, a pixel along.
    const uint32_t into = v.start_address - pages.start[static_cast<size_t>(pages.visible)];
    // With 80 units, a start 165 addresses into the page is row 2, pixel 20 plus the panning.
    // `into` is unsigned, so the visible page has to begin at or before the display start.
    const int start_x = static_cast<int>(into % static_cast<uint32_t>(units)) * 4 + v.pel_panning;
    const int start_row = static_cast<int>(into / static_cast<uint32_t>(units));
    const int page_x = pages.visible * layout::page_width;
    draw_start_mark(page_x + start_x / step, colours::start, canvas);
    if (start_row > 0) canvas.fill(page_x, layout::memory_y + start_row / step, 4, 1, colours::start);
    if (pages.have_erase) {
        const int x = pages.erase_page * layout::page_width;
        // The + 1 counts the end pixel in: from 10 to 19 at step 2 is 5 wide.
        canvas.outline(x + pages.erase_left / step, layout::memory_y + pages.erase_top / step,
                       (pages.erase_right - pages.erase_left) / step + 1,
                       (pages.erase_bottom - pages.erase_top) / step + 1, colours::erased);
    }
}

// All of memory as the counter reaches it, cut into columns side by side.
void draw_folded(const pc::VideoSnapshot& v, Canvas& canvas) {
    const int units = std::max(v.offset_units, 1);
    const int pixels = row_pixels(v);
    // Rounded up, so a last partial row counts: 65536 addresses at 80 units are 820 rows.
    const int rows =
        static_cast<int>((v.distinct_addresses() + static_cast<uint32_t>(units) - 1) / static_cast<uint32_t>(units));
    int step = 1;
    int column_rows = layout::memory_height;
    int columns = (rows + column_rows - 1) / column_rows;
    // A larger step narrows the columns and puts more rows in each. For a memory_height of 200,
    // 820 rows take 5 columns at step 1 and 3 at step 2. The search ends at 16 even if they are
    // still too wide; draw_rows then clips them.
    while (columns * ((pixels + step - 1) / step) > layout::memory_width && step < 16) {
        ++step;
        column_rows = layout::memory_height * step;
        columns = (rows + column_rows - 1) / column_rows;
    }
    const int column_width = (pixels + step - 1) / step;
    for (int c = 0; c < columns; ++c) {
        const int first_row = c * column_rows;
        draw_rows(v, static_cast<uint32_t>(first_row * units), std::min(column_rows, rows - first_row), step,
                  c * column_width, layout::memory_y, column_width, layout::memory_height, canvas);
    }
    // The rows the display shows, outlined wherever they fall.
    const int start_row = v.start_address / units;
    const int start_x = v.start_address % units * 4 + v.pel_panning;
    for (int c = 0; c < columns; ++c) {
        // The part of the display that falls in this column. With 400 rows a column, a display of
        // 240 rows from row 300 gets two outlines, 300 to 400 and 400 to 540.
        const int from = std::max(start_row, c * column_rows);
        const int to = std::min(start_row + v.display_rows, (c + 1) * column_rows);
        if (to <= from) continue;
        canvas.outline(c * column_width, layout::memory_y + (from - c * column_rows) / step, column_width,
                       (to - from + step - 1) / step, colours::visible);
    }
    const int mark_column = start_row / column_rows;
    draw_start_mark(mark_column * column_width + start_x / step, colours::start, canvas);
    char label[64];
    std::snprintf(label, sizeof label, "start %04X, %d pixels a row", v.start_address, pixels);
    const int label_width = static_cast<int>(std::char_traits<char>::length(label)) * Canvas::glyph_size;
    canvas.text(layout::width - label_width - 4, 1, label, colours::dim);
}

// The whole of memory as one strip: above, where this refresh wrote; below, the pages.
void draw_memory_map(const pc::VideoSnapshot& v, const PageFacts& pages, Canvas& canvas) {
    const uint32_t addresses = v.distinct_addresses();
    const int page_units = v.display_rows * std::max(v.offset_units, 1);
    const auto in = [](uint32_t a, uint32_t first, int units) { return a >= first && a < first + units; };
    for (int x = 0; x < layout::width; ++x) {
        // Neighbouring columns share their boundary, so no address is skipped or counted twice.
        // For 65536 addresses over 640 columns, column 0 covers 0 to 101 and column 1 covers 102
        // to 203.
        const uint32_t from = static_cast<uint32_t>(x) * addresses / layout::width;
        const uint32_t to = static_cast<uint32_t>(x + 1) * addresses / layout::width;
        bool written = false;
        // One written cell is enough to light the column, so the scan stops at the first.
        for (uint32_t a = from; a < to && !written; ++a) written = (v.writes[v.cell_offset(a)] & 0x0F) != 0;
        canvas.fill(x, layout::memory_map_y, 1, 3, written ? colours::drawn : Rgb{40, 40, 48});
        Rgb below{40, 40, 48};
        if (pages.known && in(from, pages.start[static_cast<size_t>(1 - pages.visible)], page_units)) {
            below = colours::dim;
        }
        // Tested after the other page, so the visible colour wins where the two overlap.
        if (in(from, v.start_address, page_units)) below = colours::visible;
        canvas.fill(x, layout::memory_map_y + 3, 1, 3, below);
    }
}
}  // namespace

void draw_video_memory(const pc::VideoSnapshot& v, const PageFacts& pages, Canvas& canvas) {
    // The drawing code indexes cells and writes without checking their sizes, so a snapshot
    // without the full 64K of both draws nothing.
    if (v.cells.size() < 4 * 0x10000u || v.writes.size() < 0x10000u) return;
    if (pages.known) {
        draw_pages(v, pages, canvas);
    } else {
        draw_folded(v, canvas);
    }
    draw_memory_map(v, pages, canvas);
}

}  // namespace host
