/*
 * Fills a triangle row by row in exact integer arithmetic. The corners are sorted by y, and each
 * row runs between the long edge, top to bottom, and whichever short edge crosses it.
 */
#include "tools/object/soft_fill.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tools {

namespace {
struct Point {
    int64_t x;
    int64_t y;
};

// Integer division drops the fraction toward zero, which is already the ceiling for negatives: -7
// / 2 gives -3, while 7 / 2 needs the b - 1 to reach 4.
int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// ceil of the x where the edge from p to q meets row y (p.y < q.y).
int64_t edge_x(Point p, Point q, int64_t y) {
    const int64_t dy = q.y - p.y;
    return ceil_div(p.x * dy + (y - p.y) * (q.x - p.x), dy);
}
}  // namespace

void soft_fill_triangle(Frame& frame, int x0, int y0, int x1, int y1, int x2, int y2, uint8_t colour) {
    Point v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    std::sort(v, v + 3, [](Point a, Point b) { return a.y < b.y; });
    const Point top = v[0], middle = v[1], bottom = v[2];
    if (top.y == bottom.y) return;
    // Positive when the middle corner lies to the right of the long edge, zero when the three are
    // in line.
    const int64_t side = (middle.x - top.x) * (bottom.y - top.y) - (bottom.x - top.x) * (middle.y - top.y);
    if (side == 0) return;
    for (int64_t y = std::max<int64_t>(top.y + 1, 0); y <= std::min<int64_t>(bottom.y, frame_height - 1); ++y) {
        const int64_t long_x = edge_x(top, bottom, y);
        // The middle row belongs to the upper edge, so a flat-bottomed triangle never divides by
        // the zero height of its lower one.
        const int64_t short_x = y <= middle.y ? edge_x(top, middle, y) : edge_x(middle, bottom, y);
        int64_t left = side > 0 ? long_x : short_x;
        int64_t right = side > 0 ? short_x : long_x;
        // Compared before cutting to the frame, so a span cut down to a single column is still
        // drawn.
        if (left >= right) continue;
        left = std::max<int64_t>(left, 0);
        right = std::min<int64_t>(right, frame_width - 1);
        for (int64_t x = left; x <= right; ++x) frame[y * frame_width + x] = colour;
    }
}

}  // namespace tools
