#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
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

// Room for every row a clip rectangle can hold (at most 65535 / 64 lines);
// rows past it are not drawn.
constexpr int span_rows = 1024;

// A side's partial edge bytes, one list per lane: a row's left byte is cut
// where its first pixel's plane (1, 2 or 3) says, its right byte where its
// last pixel's does, and each cut has its mask. A side's list lengths are
// fields of one word held in a register from row to row, so that no row
// waits on the one before; lane 0 (a whole byte) writes a list never read.
using EdgeLists = std::array<std::array<uint16_t, span_rows>, 4>;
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
// Each row's whole bytes (all four planes) as one run.
std::array<pc::Memory::Run, span_rows> whole_runs;
EdgeLists left_edges;
EdgeLists right_edges;

// What a triangle's rows have gathered so far: small enough to stay in
// registers through the walk.
struct Gathered {
    int runs = 0;
    uint64_t left_counts = 0;
    uint64_t right_counts = 0;
};

// The span filler's cut of a row to the clip rectangle's columns, in pixels; the rows are the walk's.
struct ColumnClip {
    int left;
    int right;  // exclusive
};

// A row from `left` to the last pixel `last` less one (empty when left >
// last), its first byte offset at row_base: its whole bytes as a run, its
// partial edge bytes into their lists, or the row by its mask when it lies
// within one byte. A triangle reaches each plane of each byte once, so
// nothing shows the order of the stores.
[[gnu::always_inline]] inline Gathered gather_row(Gathered g, uint32_t row_base, int left, int last, ColumnClip clip) {
    if (left > last) return g;
    left = std::max(left, clip.left);
    const int right = std::min(last + 2, clip.right);
    if (right <= left) return g;
    const auto first = static_cast<uint16_t>(row_base + (left >> 2));
    const int extra = (right - 1 - (left & ~3)) >> 2;  // byte offsets after the first
    const int left_lane = left & 3;
    const int right_lane = right & 3;
    if (extra == 0 && right_lane != 0) {
        narrow_rows.add(first, static_cast<uint8_t>(left_edge_masks[static_cast<size_t>(left_lane)] &
                                                    right_edge_masks[static_cast<size_t>(right_lane)]));
        return g;
    }
    // Without branches on the lanes, which change from row to row as the edges' x do.
    g.left_counts = add_edge(left_edges, g.left_counts, left_lane, first);
    g.right_counts = add_edge(right_edges, g.right_counts, right_lane, static_cast<uint16_t>(first + extra));
    const int inner_first = left_lane != 0 ? 1 : 0;
    const int run = extra + 1 - inner_first - (right_lane != 0 ? 1 : 0);
    whole_runs[static_cast<size_t>(g.runs)] = {static_cast<uint16_t>(first + inner_first), static_cast<uint16_t>(run)};
    g.runs += run != 0 ? 1 : 0;
    return g;
}

// The whole bytes under all four planes, then each lane's edge bytes and the narrow rows under their masks.
void draw_gathered(pc::Cpu& m, video_window::MapMask& mask, uint8_t colour, Gathered g) {
    pc::Memory& memory = m.memory();
    if (g.runs != 0) {
        mask.set(0x0F);
        memory.fill_each(video_segment, std::span(whole_runs.data(), static_cast<size_t>(g.runs)), colour);
    }
    const auto draw_lane = [&](const EdgeLists& lists, uint64_t counts, int lane, uint8_t planes) {
        const int count = edge_count(counts, lane);
        if (count == 0) return;
        mask.set(planes);
        memory.store_each(video_segment, std::span(lists[static_cast<size_t>(lane)].data(), static_cast<size_t>(count)),
                          colour);
    };
    for (int lane = 1; lane < 4; ++lane) {
        draw_lane(left_edges, g.left_counts, lane, left_edge_masks[static_cast<size_t>(lane)]);
        draw_lane(right_edges, g.right_counts, lane, right_edge_masks[static_cast<size_t>(lane)]);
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
    if (first_row > last_row) return;
    const int bend_row = t.v2.y + 1;  // the first row on the edge v2 -> v3 (a flat top has none)
    int y = t.v1.y + 1;
    for (; y < first_row; ++y) {  // rows above the clip rectangle: walked, not drawn
        if (y == bend_row && !t.flat_top) {
            if (left_bends) left.follow(t.v2, t.v3);
            if (right_bends) right.follow(t.v2, t.v3);
        }
        left.next_row();
        right.next_row();
    }
    const ColumnClip clip{s.clip_left * 4, s.clip_right * 4};
    const uint32_t bytes_per_line = s.bytes_per_line;
    auto row_base = static_cast<uint32_t>(page + first_row * s.bytes_per_line);  // its low 16 bits are the window's
    Gathered g;
    // Down to v2 on the first edges, then on to the end past the bend.
    for (int last : {std::min(last_row, t.v2.y), last_row}) {
        if (y == bend_row && y <= last && !t.flat_top) {
            if (left_bends) left.follow(t.v2, t.v3);
            if (right_bends) right.follow(t.v2, t.v3);
        }
        for (; y <= last; ++y, row_base += bytes_per_line) {
            left.next_row();
            right.next_row();
            g = gather_row(g, row_base, left.x, right.x, clip);
        }
    }
    draw_gathered(m, mask, colour, g);
}

}  // namespace korvax
