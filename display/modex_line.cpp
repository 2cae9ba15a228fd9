#include "display/modex_line.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "display/video_window.h"

namespace korvax {

namespace {
using video_window::IndexedMapMask;
using video_window::pixel_offset;
using video_window::store;

// A plane bit held in both halves of a byte: rotating it left walks planes
// 0 to 3, and the bit that leaves the top says the next byte offset begins.
struct RotatingPlane {
    uint8_t bits;

    explicit RotatingPlane(int x) : bits(static_cast<uint8_t>(0x11 << (x & 3))) {}
    uint8_t planes() const { return bits & 0x0F; }
    // True when the rotation wrapped from plane 3 to plane 0.
    bool rotate() {
        const bool wraps = (bits & 0x80) != 0;
        bits = static_cast<uint8_t>(bits << 1 | bits >> 7);
        return wraps;
    }
};

void vertical(pc::Cpu& m, int x, int y1, int y2, uint8_t colour, uint16_t page) {
    const int top = std::min(y1, y2);
    const int count = std::abs(y2 - y1) + 1;
    video_window::set_map_mask_indexed(m, static_cast<uint8_t>(1 << (x & 3)));
    uint16_t o = pixel_offset(page, x, top);
    for (int i = 0; i < count; ++i, o = static_cast<uint16_t>(o + modex_screen.bytes_per_line)) store(m, o, colour);
}

// x1 < x2.
void horizontal(pc::Cpu& m, int x1, int x2, int y, uint8_t colour, uint16_t page) {
    const uint8_t first_mask = static_cast<uint8_t>((0x0F << (x1 & 3)) & 0x0F);
    const uint8_t last_mask = static_cast<uint8_t>(~(0x0E << (x2 & 3)) & 0x0F);  // planes 0 up to x2's
    const uint16_t first = pixel_offset(page, x1, y);
    const int between = (x2 >> 2) - (x1 >> 2) - 1;
    IndexedMapMask mask(m);
    if (between < 0) {
        mask.set(first_mask & last_mask);
        store(m, first, colour);
        return;
    }
    mask.set(first_mask);
    store(m, first, colour);
    mask.set(0x0F);
    video_window::store_run(m, static_cast<uint16_t>(first + 1), colour, static_cast<uint32_t>(between));
    mask.set(last_mask);
    store(m, static_cast<uint16_t>(first + 1 + between), colour);
}

// Bresenham along x: the pixels of one row that share a byte offset are
// gathered into one mask and one store.
void x_major(pc::Cpu& m, int x1, int y1, int dx, int dy, int row_step, uint8_t colour, uint16_t page) {
    IndexedMapMask mask(m);
    RotatingPlane plane(x1);
    uint16_t o = pixel_offset(page, x1, y1);
    uint8_t gathered = 0;
    int decision = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i) {
        gathered |= plane.planes();
        const bool row_changes = decision >= 0;
        decision += row_changes ? 2 * (dy - dx) : 2 * dy;
        const bool byte_changes = plane.rotate();
        if (row_changes || byte_changes || i == dx) {
            mask.set(gathered);
            store(m, o, colour);
            gathered = 0;
        }
        if (byte_changes) ++o;
        if (row_changes) o = static_cast<uint16_t>(o + row_step);
    }
}

// Bresenham along y: every pixel is a store of its own.
void y_major(pc::Cpu& m, int x1, int y1, int dx, int dy, int row_step, uint8_t colour, uint16_t page) {
    IndexedMapMask mask(m);
    RotatingPlane plane(x1);
    uint16_t o = pixel_offset(page, x1, y1);
    int decision = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
        mask.set(plane.planes());
        store(m, o, colour);
        o = static_cast<uint16_t>(o + row_step);
        if (decision >= 0) {
            decision += 2 * (dx - dy);
            if (plane.rotate()) ++o;
        } else {
            decision += 2 * dx;
        }
    }
}
}  // namespace

void modex_line(pc::Cpu& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t page) {
    if (x1 == x2) {
        vertical(m, x1, y1, y2, colour, page);
        return;
    }
    if (x1 > x2) {  // always left to right, so that either order gives the same pixels
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 == y2) {
        horizontal(m, x1, x2, y1, colour, page);
        return;
    }
    const int dx = x2 - x1;
    const int dy = std::abs(y2 - y1);
    const int row_step = y2 > y1 ? modex_screen.bytes_per_line : -modex_screen.bytes_per_line;
    if (dy <= dx) {
        x_major(m, x1, y1, dx, dy, row_step, colour, page);
    } else {
        y_major(m, x1, y1, dx, dy, row_step, colour, page);
    }
}

}  // namespace korvax
