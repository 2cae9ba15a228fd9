/*
 * Draws boxes, one-pixel frames and 8 by 8 text pixel by pixel through put; frames are built from
 * fills and so share their clipping.
 */
#include "host/xray_canvas.h"

#include <algorithm>

#include "pc/host_face.h"

namespace host {

void Canvas::fill(int x, int y, int w, int h, const Rgb& c) {
    // Clipping both ends shortens a box that starts off the canvas: x = -3 with w = 10 reaches
    // column 6 at most.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    for (int row = y0; row < y1; ++row) {
        for (int col = x0; col < x1; ++col) put(col, row, c);
    }
}

void Canvas::outline(int x, int y, int w, int h, const Rgb& c) {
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
        // Codes outside the drawn range still advance x, so later characters keep their columns.
        if (code > ' ' && code < 128) {
            for (int row = 0; row < glyph_size; ++row) {
                const uint8_t bits = font[code * glyph_size + static_cast<size_t>(row)];
                for (int col = 0; col < glyph_size; ++col) {
                    if ((bits >> (7 - col)) & 1) put(x + col, y + row, c);
                }
            }
        }
        x += glyph_size;
    }
}

}  // namespace host
