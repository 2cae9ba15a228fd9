#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "display/masked_stores.h"
#include "display/modex_fill.h"
#include "display/span_row.h"
#include "pc/pc.h"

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
const pc::LoadedGlobal<decltype(recorded_spans)> recorded_spans_at_load(recorded_spans);

// A side's partial edge bytes, one list per lane: a row's left byte is cut
// where its first pixel's plane (1, 2 or 3) says, its right byte where its
// last pixel's does, and each cut has its mask. A side's list lengths are
// fields of one word held in a register from row to row, so that no row
// waits on the one before; lane 0 (a whole byte) writes a list never read.
using EdgeLists = std::array<std::array<uint16_t, span_rows>, 4>;
EdgeLists left_edges;
EdgeLists right_edges;
const pc::LoadedGlobal<EdgeLists> left_edges_at_load(left_edges);
const pc::LoadedGlobal<EdgeLists> right_edges_at_load(right_edges);
constexpr int count_bits = 11;  // room for span_rows itself, every row's edge in one lane
static_assert(span_rows < 1 << count_bits && 4 * count_bits <= 64);

int edge_count(uint64_t counts, int lane) {
    return static_cast<int>((counts >> (count_bits * lane)) & ((1u << count_bits) - 1));
}

uint64_t add_edge(EdgeLists& lists, uint64_t counts, int lane, uint16_t offset) {
    lists[static_cast<size_t>(lane)][static_cast<size_t>(edge_count(counts, lane))] = offset;
    return counts + (static_cast<uint64_t>(lane != 0 ? 1 : 0) << (count_bits * lane));
}

// Rows within one byte whose mask is neither side's alone, gathered by mask.
video_window::MaskedStores narrow_rows;
const pc::LoadedGlobal<decltype(narrow_rows)> narrow_rows_at_load(narrow_rows);

// Both sides' list lengths.
struct EdgeCounts {
    uint64_t left = 0;
    uint64_t right = 0;
};

// A row's whole bytes (all four planes) as one run, its partial edge bytes
// into their lists, to be drawn by mask once every row's run is: a triangle
// reaches each plane of each byte once, so nothing shows the order.
[[gnu::always_inline]] inline EdgeCounts fill_row_runs(pc::Cpu& m, video_window::MapMask& mask, int left, int right,
                                                       int y, uint8_t colour, uint16_t page, EdgeCounts counts) {
    if (!clip_span_row(left, right, y)) return counts;
    const uint16_t first = video_window::pixel_offset(page, left, y);
    const int extra = (right - 1 - (left & ~3)) >> 2;  // byte offsets after the first
    const int left_lane = left & 3;
    const int right_lane = right & 3;
    if (extra == 0 && right_lane != 0) {
        const auto planes = static_cast<uint8_t>(left_edge_masks[static_cast<size_t>(left_lane)] &
                                                 right_edge_masks[static_cast<size_t>(right_lane)]);
        narrow_rows.add(first, planes);
        return counts;
    }
    // Without branches on the lanes, which change from row to row as the edges' x do.
    counts.left = add_edge(left_edges, counts.left, left_lane, first);
    counts.right = add_edge(right_edges, counts.right, right_lane, static_cast<uint16_t>(first + extra));
    const auto run = static_cast<uint32_t>(extra + 1 - (left_lane != 0 ? 1 : 0) - (right_lane != 0 ? 1 : 0));
    if (run == 0) return counts;
    mask.set(0x0F);
    video_window::store_run(m, static_cast<uint16_t>(first + (left_lane != 0 ? 1 : 0)), colour, run);
    return counts;
}

void draw_edges(pc::Cpu& m, video_window::MapMask& mask, uint8_t colour, EdgeCounts counts) {
    const auto draw = [&](const EdgeLists& lists, uint64_t side, int lane, uint8_t planes) {
        const int count = edge_count(side, lane);
        if (count == 0) return;
        mask.set(planes);
        const auto& list = lists[static_cast<size_t>(lane)];
        for (int i = 0; i < count; ++i) video_window::store(m, list[static_cast<size_t>(i)], colour);
    };
    for (int lane = 1; lane < 4; ++lane) {
        draw(left_edges, counts.left, lane, left_edge_masks[static_cast<size_t>(lane)]);
        draw(right_edges, counts.right, lane, right_edge_masks[static_cast<size_t>(lane)]);
    }
    narrow_rows.flush(m, colour, [&mask](uint8_t planes) { mask.set(planes); });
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

    EdgeCounts counts;
    for (int y = last_row; y >= first_row; --y) {
        const RowSpan& row = recorded_spans[static_cast<size_t>(y - first_row)];
        if (row.left <= row.right) counts = fill_row_runs(m, mask, row.left, row.right + 2, y, colour, page, counts);
    }
    draw_edges(m, mask, colour, counts);
}

}  // namespace korvax
