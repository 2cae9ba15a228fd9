#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "display/masked_stores.h"
#include "display/modex_fill.h"
#include "display/span_row.h"

namespace korvax {

namespace {
struct Point {
    int x;
    int y;
};

// The triangle with its vertices named: v1 on top, v3 at the bottom. A flat
// top has v1 left and v2 right on the top row; otherwise v2.y <= v3.y.
struct Ordered {
    Point v1;
    Point v2;
    Point v3;
    bool flat_top;
};

// False for the triangles that cover nothing: all three on one row, or a flat top of one point.
bool order_vertices(std::array<Point, 3> v, Ordered& out) {
    // By y, keeping the given order among equals; three elements, no work area.
    if (v[1].y < v[0].y) std::swap(v[0], v[1]);
    if (v[2].y < v[1].y) std::swap(v[1], v[2]);
    if (v[1].y < v[0].y) std::swap(v[0], v[1]);
    if (v[0].y == v[2].y) return false;
    if (v[0].y == v[1].y) {
        if (v[0].x == v[1].x) return false;
        if (v[1].x < v[0].x) std::swap(v[0], v[1]);
        out = {v[0], v[1], v[2], true};
        return true;
    }
    out = {v[0], v[1], v[2], false};
    return true;
}

// An edge walked one row at a time with additions alone: after k rows x is
// start.x + ceil(k * dx / dy). The error is 0 again when the edge reaches its
// end, so the next edge can carry it on.
struct EdgeWalk {
    int x = 0;
    int error = 0;
    int step = 0;
    int remainder = 0;
    int dy = 1;

    void follow(Point from, Point to) {
        dy = to.y - from.y;
        const int dx = to.x - from.x;
        step = dx / dy - (dx < 0 ? 1 : 0);
        remainder = dx - step * dy;  // 0 <= remainder < dy, or 0 < remainder <= dy when dx < 0
    }
    // Without a branch on the error, which goes either way from row to row.
    void next_row() {
        error += remainder;
        const int carry = error > 0 ? 1 : 0;
        x += step + carry;
        error -= carry * dy;
    }
};

struct RowSpan {
    int left;
    int right;  // the last pixel less one: the row is empty when left > right
};

// Room for every row a clip rectangle can hold (at most 65535 / 64 lines);
// rows past it are not recorded, and so not drawn.
constexpr int span_rows = 1024;
std::array<RowSpan, span_rows> recorded_spans;

// The bytes that rows' partial edges fall in, gathered while the whole bytes are drawn.
video_window::MaskedStores edge_bytes;

// A row's whole bytes (all four planes) as one run; its partial edge bytes
// into `edges`, to be drawn by their masks after every row's run. A triangle
// reaches each plane of each byte once, so nothing shows the order.
void fill_row_runs(pc::Cpu& m, video_window::MapMask& mask, int left, int right, int y, uint8_t colour,
                   uint16_t page) {
    if (!clip_span_row(left, right, y)) return;
    const uint16_t first = video_window::pixel_offset(page, left, y);
    const int extra = (right - 1 - (left & ~3)) >> 2;  // byte offsets after the first
    const uint8_t last_mask = right_edge_masks[static_cast<size_t>(right & 3)];
    const auto first_mask =
        static_cast<uint8_t>(left_edge_masks[static_cast<size_t>(left & 3)] & (extra == 0 ? last_mask : 0x0F));
    // Without branches on the edges' masks, which change from row to row as the edges' x do.
    const bool first_whole = first_mask == 0x0F;
    const bool last_part = extra > 0 && last_mask != 0x0F;
    edge_bytes.add_if(!first_whole, first, first_mask);
    edge_bytes.add_if(last_part, static_cast<uint16_t>(first + extra), last_mask);
    const auto run = static_cast<uint32_t>(extra + 1 - (first_whole ? 0 : 1) - (last_part ? 1 : 0));
    if (run == 0) return;
    mask.set(0x0F);
    video_window::store_run(m, static_cast<uint16_t>(first + (first_whole ? 0 : 1)), colour, run);
}
}  // namespace

void modex_fill_triangle(pc::Cpu& m, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                         uint8_t colour, uint16_t page) {
    video_window::MapMask mask = video_window::MapMask::select(m);
    Ordered t{};
    if (!order_vertices({Point{x0, y0}, Point{x1, y1}, Point{x2, y2}}, t)) return;
    const ModexScreen& s = modex_screen;
    if (t.v1.y > s.clip_bottom || t.v3.y < s.clip_top) return;

    EdgeWalk left;
    EdgeWalk right;
    bool left_bends = false;  // which side turns at v2 onto the edge v2 -> v3
    bool right_bends = false;
    if (t.flat_top) {
        left.x = t.v1.x;
        left.follow(t.v1, t.v3);
        right.x = t.v2.x - 1;
        right.follow(t.v2, t.v3);
    } else {
        const int64_t dx12 = t.v2.x - t.v1.x, dy12 = t.v2.y - t.v1.y;
        const int64_t dx13 = t.v3.x - t.v1.x, dy13 = t.v3.y - t.v1.y;
        const int64_t side = dx12 * dy13 - dx13 * dy12;
        if (side == 0) return;   // collinear
        right_bends = side > 0;  // v2 lies right of the edge v1 -> v3
        left_bends = !right_bends;
        left.x = t.v1.x;
        right.x = t.v1.x - 1;
        left.follow(t.v1, left_bends ? t.v2 : t.v3);
        right.follow(t.v1, right_bends ? t.v2 : t.v3);
    }

    const int first_row = std::max(t.v1.y + 1, static_cast<int>(s.clip_top));
    const int last_row = std::min({t.v3.y, static_cast<int>(s.clip_bottom), first_row + span_rows - 1});
    for (int y = t.v1.y + 1; y <= last_row; ++y) {
        if (y == t.v2.y + 1 && !t.flat_top) {
            if (left_bends) left.follow(t.v2, t.v3);
            if (right_bends) right.follow(t.v2, t.v3);
        }
        left.next_row();
        right.next_row();
        if (y >= first_row) recorded_spans[static_cast<size_t>(y - first_row)] = {left.x, right.x};
    }

    for (int y = last_row; y >= first_row; --y) {
        const RowSpan& row = recorded_spans[static_cast<size_t>(y - first_row)];
        if (row.left <= row.right) fill_row_runs(m, mask, row.left, row.right + 2, y, colour, page);
    }
    edge_bytes.flush(m, colour, [&mask](uint8_t planes) { mask.set(planes); });
}

}  // namespace korvax
