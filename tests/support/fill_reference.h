#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/modex_page.h"

namespace test {

struct Vertex {
    int x;
    int y;
};

struct ClipRect {
    int left_px;   // inclusive
    int top;       // inclusive
    int right_px;  // exclusive
    int bottom;    // inclusive
};

// ceil(a / b) for b > 0.
inline int64_t ceil_div(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// What the fill rule covers of a convex polygon, worked out row by row from
// the exact edges: for top < y <= bottom, from ceil of the left edge's x to
// ceil of the right edge's x, when they differ; then cut to the clip rectangle.
inline PixelSet reference_fill(const std::vector<Vertex>& polygon, const ClipRect& clip) {
    PixelSet covered;
    int top = polygon[0].y, bottom = polygon[0].y;
    for (const Vertex& v : polygon) {
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    for (int y = top + 1; y <= bottom; ++y) {
        std::vector<int64_t> xs;
        for (size_t i = 0; i < polygon.size(); ++i) {
            Vertex p = polygon[i];
            Vertex q = polygon[(i + 1) % polygon.size()];
            if (p.y == q.y) continue;
            if (q.y < p.y) std::swap(p, q);
            if (p.y < y && y <= q.y) xs.push_back(p.x + ceil_div(int64_t{y - p.y} * (q.x - p.x), q.y - p.y));
        }
        if (xs.size() != 2) continue;
        const int64_t from = std::min(xs[0], xs[1]);
        const int64_t to = std::max(xs[0], xs[1]);
        if (from == to || y < clip.top || y > clip.bottom) continue;
        for (int64_t x = std::max<int64_t>(from, clip.left_px); x <= to && x < clip.right_px; ++x) {
            covered.insert({static_cast<int>(x), y});
        }
    }
    return covered;
}

}  // namespace test
