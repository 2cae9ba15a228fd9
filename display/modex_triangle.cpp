#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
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

// An edge walked one row at a time with one addition: after k rows x is
// start.x + ceil(k * dx / dy), the whole part of a 32.32 fixed-point sum.
// The sum starts at (dy - 1) / dy and steps by dx / dy, each rounded up, so
// that it is never below k * dx / dy + (dy - 1) / dy and less than
// (k + 1) / 2^32 above it: short of the 1 / dy between that sum and the next
// whole number for every k up to dy while (dy + 1) * dy < 2^32, as 16-bit
// coordinates keep it. An edge ends on its end's x, where the next starts.
struct EdgeWalk {
    int64_t sum = 0;
    int64_t step = 0;

    int x() const { return static_cast<int>(sum >> 32); }
    void start(int x, Point from, Point to) {
        const int64_t dy = to.y - from.y;
        const int64_t dx = to.x - from.x;
        step = up(dx * one, dy);
        sum = x * one + up((dy - 1) * one, dy);
    }
    void follow(Point from, Point to) { start(x(), from, to); }
    void next_row() { sum += step; }

private:
    static constexpr int64_t one = int64_t{1} << 32;
    // a / d rounded up, for d > 0.
    static int64_t up(int64_t a, int64_t d) { return a / d + (a % d > 0 ? 1 : 0); }
};

// Room for every row a clip rectangle can hold (at most 65535 / 64 lines);
// rows past it are not drawn.
constexpr int span_rows = 1024;

struct RowSpan {
    int left;
    int last;  // the last pixel less one: the row is empty when left > last
};
std::array<RowSpan, span_rows> row_spans;
const pc::LoadedGlobal<decltype(row_spans)> row_spans_at_load(row_spans);

// The span filler's cut of a row to the clip rectangle's columns, in pixels; the rows are the walk's.
struct ColumnClip {
    int left;
    int right;  // exclusive
};

// A triangle's stores, gathered from its rows' spans and made once all are:
// each row's whole bytes (all four planes) as one run; its partial edge
// bytes into a list per side and lane, a left byte cut where its first
// pixel's plane (1, 2 or 3) says, a right one where its last pixel's does,
// each cut with its mask (lane 0, a whole byte, writes a list never read);
// and the rows within one byte whose mask is neither side's alone, by mask.
// A triangle reaches each plane of each byte once, so nothing shows the
// order of the stores.
class TriangleStores {
public:
    // Unless `clipped`, every row lies inside the clip rectangle's columns.
    template <bool clipped>
    void gather(const RowSpan* row, const RowSpan* end, uint32_t row_base, uint32_t bytes_per_line, ColumnClip clip) {
        std::array<uint16_t*, 4> left_ends{};
        std::array<uint16_t*, 4> right_ends{};
        for (size_t lane = 0; lane < 4; ++lane) {
            left_ends[lane] = left_edges_[lane].data();
            right_ends[lane] = right_edges_[lane].data();
        }
        pc::Memory::Run* run_end = runs_.data();
        for (; row != end; ++row, row_base += bytes_per_line) {
            if (row->left > row->last) continue;
            const int left = clipped ? std::max(row->left, clip.left) : row->left;
            const int right = clipped ? std::min(row->last + 2, clip.right) : row->last + 2;
            if (right <= left) continue;
            const int left_byte = left >> 2;
            const int last_byte = (right - 1) >> 2;
            const auto left_lane = static_cast<size_t>(left & 3);
            const auto right_lane = static_cast<size_t>(right & 3);
            if (left_byte == last_byte && right_lane != 0) {
                narrow_rows_.add(static_cast<uint16_t>(row_base + left_byte),
                                 static_cast<uint8_t>(left_edge_masks[left_lane] & right_edge_masks[right_lane]));
                continue;
            }
            // Without branches on the lanes, which change from row to row as the edges' x do.
            *left_ends[left_lane]++ = static_cast<uint16_t>(row_base + left_byte);
            *right_ends[right_lane]++ = static_cast<uint16_t>(row_base + last_byte);
            const int run_first = (left + 3) >> 2;
            const int run = (right >> 2) - run_first;
            *run_end = {static_cast<uint16_t>(row_base + run_first), static_cast<uint16_t>(run)};
            run_end += run != 0 ? 1 : 0;
        }
        runs_count_ = static_cast<size_t>(run_end - runs_.data());
        for (size_t lane = 0; lane < 4; ++lane) {
            left_counts_[lane] = static_cast<size_t>(left_ends[lane] - left_edges_[lane].data());
            right_counts_[lane] = static_cast<size_t>(right_ends[lane] - right_edges_[lane].data());
        }
    }

    // The whole bytes under all four planes, then each lane's edge bytes and the narrow rows under their masks.
    void draw(pc::Cpu& m, video_window::MapMask& mask, uint8_t colour) {
        pc::Memory& memory = m.memory();
        if (runs_count_ != 0) {
            mask.set(0x0F);
            memory.fill_each(video_segment, std::span(runs_.data(), runs_count_), colour);
        }
        const auto draw_lane = [&](const uint16_t* offsets, size_t count, uint8_t planes) {
            if (count == 0) return;
            mask.set(planes);
            memory.store_each(video_segment, std::span(offsets, count), colour);
        };
        for (size_t lane = 1; lane < 4; ++lane) {
            draw_lane(left_edges_[lane].data(), left_counts_[lane], left_edge_masks[lane]);
            draw_lane(right_edges_[lane].data(), right_counts_[lane], right_edge_masks[lane]);
        }
        narrow_rows_.flush(m, colour, [&mask](uint8_t planes) { mask.set(planes); });
    }

private:
    using EdgeLists = std::array<std::array<uint16_t, span_rows>, 4>;

    std::array<pc::Memory::Run, span_rows> runs_;
    EdgeLists left_edges_;
    EdgeLists right_edges_;
    video_window::MaskedStores narrow_rows_;
    size_t runs_count_ = 0;
    std::array<size_t, 4> left_counts_{};
    std::array<size_t, 4> right_counts_{};
};

TriangleStores triangle_stores;
const pc::LoadedGlobal<decltype(triangle_stores)> triangle_stores_at_load(triangle_stores);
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
        left.start(t.v1.x, t.v1, t.v3);
        right.start(t.v2.x - 1, t.v2, t.v3);
    } else {
        const int64_t dx12 = t.v2.x - t.v1.x, dy12 = t.v2.y - t.v1.y;
        const int64_t dx13 = t.v3.x - t.v1.x, dy13 = t.v3.y - t.v1.y;
        const int64_t side = dx12 * dy13 - dx13 * dy12;
        if (side == 0) return;   // collinear
        right_bends = side > 0;  // v2 lies right of the edge v1 -> v3
        left_bends = !right_bends;
        left.start(t.v1.x, t.v1, left_bends ? t.v2 : t.v3);
        right.start(t.v1.x - 1, t.v1, right_bends ? t.v2 : t.v3);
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
    // The rows' spans first, then their stores: each loop keeps what it needs in registers.
    RowSpan* span = row_spans.data();
    for (int last : {std::min(last_row, t.v2.y), last_row}) {  // down to v2 on the first edges, then past the bend
        if (y == bend_row && y <= last && !t.flat_top) {
            if (left_bends) left.follow(t.v2, t.v3);
            if (right_bends) right.follow(t.v2, t.v3);
        }
        for (; y <= last; ++y, ++span) {
            left.next_row();
            right.next_row();
            *span = {left.x(), right.x()};
        }
    }
    const ColumnClip clip{s.clip_left * 4, s.clip_right * 4};
    const auto row_base =
        static_cast<uint32_t>(page + first_row * s.bytes_per_line);  // its low 16 bits are the window's
    // A row covers from the ceiling of its left edge's x to that of its right edge's, between the vertices' x.
    const auto [least_x, most_x] = std::minmax({t.v1.x, t.v2.x, t.v3.x});
    if (least_x >= clip.left && most_x < clip.right) {
        triangle_stores.gather<false>(row_spans.data(), span, row_base, s.bytes_per_line, clip);
    } else {
        triangle_stores.gather<true>(row_spans.data(), span, row_base, s.bytes_per_line, clip);
    }
    triangle_stores.draw(m, mask, colour);
}

}  // namespace korvax
