/*
 * Draws clipped shapes and text into the canvas. Rectangles are clipped once in fill(), which then
 * writes through pointers; outline() relies on that, and text() on the check in put().
 */
#include "host/xray/xray_canvas.h"

#include <algorithm>
#include <cstring>

#include "pc/host_face.h"

namespace host {

void Canvas::fill(int x, int y, int w, int h, const Rgb& c) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // A rectangle at x -3, 10 wide, covers columns 0 to 6.
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    if (x1 <= x0 || y1 <= y0) return;
    // One row pixel by pixel, the others copies of it.
    uint8_t* first = row(y0) + 3 * x0;
    for (uint8_t* p = first; p < first + 3 * (x1 - x0); p += 3) {
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    for (int y_at = y0 + 1; y_at < y1; ++y_at) std::memcpy(row(y_at) + 3 * x0, first, static_cast<size_t>(x1 - x0) * 3);
}

void Canvas::outline(int x, int y, int w, int h, const Rgb& c) {
    // Without this, a width of 0 would still draw the one-pixel left edge.
    if (w <= 0 || h <= 0) return;
    fill(x, y, w, 1, c);
    fill(x, y + h - 1, w, 1, c);
    fill(x, y, 1, h, c);
    fill(x + w - 1, y, 1, h, c);
}

void Canvas::text(int x, int y, std::string_view s, const Rgb& c) {
    const std::span<const uint8_t> font = pc::rom_font_8x8();
    for (const char ch : s) {
        const auto code = static_cast<unsigned char>(ch);
        if (code > ' ' && code < 128) {
            for (int row = 0; row < glyph_size; ++row) {
                // A character takes 8 bytes, top row first, with bit 7 the leftmost pixel.
                const uint8_t bits = font[code * glyph_size + static_cast<size_t>(row)];
                for (int col = 0; col < glyph_size; ++col) {
                    if ((bits >> (7 - col)) & 1) put(x + col, y + row, c);
                }
            }
        }
        // Blank characters advance too, which keeps the columns aligned.
        x += glyph_size;
    }
}

}  // namespace host
