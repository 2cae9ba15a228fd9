/*
 * Cuts a face with the Sutherland-Hodgman method, first at the near depth and then at the four
 * screen edges, leaving the result in the shared clip_polygon. clip_near starts the polygon afresh
 * from the face's corners and clip_screen cuts what it finds there, so they run in that order for
 * each face. Every cut walks the edges P to Q and emits points through a PointWriter. A screen
 * pass reads one coordinate pair and writes the other, because it can emit two points for one read
 * and would otherwise overwrite points still to come.
 */
#include "vector/clip.h"

#include "pc/pc.h"

namespace korvax {

ClipPolygon clip_polygon;
const pc::LoadedGlobal<decltype(clip_polygon)> clip_polygon_at_load(clip_polygon);

namespace {
constexpr int16_t near_depth = -2;
constexpr int16_t last_column = 319;
constexpr int16_t last_row = 239;

// Wraps at 16 bits: 20000 minus -20000 gives -25536.
int16_t difference(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }
// Cuts toward zero, so -3.7 gives -3. The step through 32 bits makes a result beyond 16 bits keep
// its low bits.
int16_t truncate(long double value) { return static_cast<int16_t>(static_cast<int32_t>(value)); }

// Appends points to clip_polygon through one of its two pairs, never past its room.
class PointWriter {
public:
    explicit PointWriter(bool other_pair) : other_pair_(other_pair) {}

    // Null once the polygon is full.
    ClipPoint* add(int16_t x, int16_t y) {
        if (count_ == clip_capacity) return nullptr;
        ClipPoint& point = clip_polygon.points[count_++];
        (other_pair_ ? point.other_x : point.x) = x;
        (other_pair_ ? point.other_y : point.y) = y;
        return &point;
    }
    int16_t count() const { return count_; }

private:
    bool other_pair_;
    int16_t count_ = 0;
};

struct Point2 {
    int16_t x;
    int16_t y;
};

enum class Edge { left, right, top, bottom };

bool inside(Edge edge, Point2 p) {
    switch (edge) {
    case Edge::left:
        return p.x >= 0;
    case Edge::right:
        return p.x <= last_column;
    case Edge::top:
        return p.y >= 0;
    case Edge::bottom:
        return p.y <= last_row;
    }
    return false;
}

// The slope of P to Q, rounded to single precision.
float slope(Point2 p, Point2 q) {
    // The two columns must differ. They do for the left and right edges, where P and Q lie on
    // opposite sides; crossing() handles vertical edges itself for the top and bottom.
    return static_cast<float>(static_cast<long double>(difference(q.y, p.y)) / difference(q.x, p.x));
}

// Where the edge P to Q crosses the clipping line.
Point2 crossing(Edge edge, Point2 p, Point2 q) {
    switch (edge) {
    case Edge::left:
        // From (-10, 20) to (30, 40) the slope is 0.5, so the edge meets column 0 at row 20 + 10 *
        // 0.5 = 25.
        return {0, truncate(p.y + static_cast<long double>(difference(0, p.x)) * slope(p, q))};
    case Edge::right:
        return {last_column, truncate(p.y + static_cast<long double>(difference(last_column, p.x)) * slope(p, q))};
    case Edge::top:
        // A vertical edge has no slope to divide by, and its column is the same all along.
        if (q.x == p.x) return {p.x, 0};
        return {truncate(p.x + static_cast<long double>(difference(0, p.y)) / slope(p, q)), 0};
    case Edge::bottom:
        if (q.x == p.x) return {p.x, last_row};
        return {truncate(p.x + static_cast<long double>(difference(last_row, p.y)) / slope(p, q)), last_row};
    }
    return p;
}

Point2 read_point(const ClipPoint& point, bool other_pair) {
    return other_pair ? Point2{point.other_x, point.other_y} : Point2{point.x, point.y};
}

// One screen pass: each point Q with the one before it, P, starting with the last as P.
void clip_pass(Edge edge, bool read_other_pair) {
    const int16_t count = clip_polygon.point_count;
    PointWriter out(!read_other_pair);
    for (int i = 0; i < count; ++i) {
        const Point2 p = read_point(clip_polygon.points[i == 0 ? count - 1 : i - 1], read_other_pair);
        const Point2 q = read_point(clip_polygon.points[i], read_other_pair);
        const bool p_in = inside(edge, p);
        const bool q_in = inside(edge, q);
        // The crossing goes out before Q to keep the points in order round the polygon. An edge
        // coming in yields the crossing and Q, one going out just the crossing, and one wholly
        // outside nothing.
        if (p_in != q_in) {
            const Point2 c = crossing(edge, p, q);
            out.add(c.x, c.y);
        }
        if (q_in) out.add(q.x, q.y);
    }
    clip_polygon.point_count = out.count();
}
}  // namespace

void clip_near(const Face& face) {
    clip_polygon.colour = face.colour;
    PointWriter out(false);
    const int count = face.corner_count;
    for (int i = 0; i < count; ++i) {
        const Vertex& p = *face.corners[i == 0 ? count - 1 : i - 1];
        const Vertex& q = *face.corners[i];
        const bool p_in = p.depth <= near_depth;
        const bool q_in = q.depth <= near_depth;
        if (p_in != q_in) {
            // The depths differ here, since one end is in and the other out. From depth 0 to -8, t
            // is -2 / -8 = 0.25, so columns 100 and 180 give 120.
            const float t = static_cast<float>(static_cast<long double>(difference(near_depth, p.depth)) /
                                               difference(q.depth, p.depth));
            ClipPoint* made = out.add(truncate(p.sx + static_cast<long double>(difference(q.sx, p.sx)) * t),
                                      truncate(p.sy + static_cast<long double>(difference(q.sy, p.sy)) * t));
            if (made != nullptr) made->depth = near_depth;
        }
        if (q_in) {
            ClipPoint* kept = out.add(q.sx, q.sy);
            if (kept != nullptr) kept->depth = q.depth;
        }
    }
    clip_polygon.point_count = out.count();
}

void clip_screen() {
    // The flags must alternate, as each pass reads the pair the last one wrote. After an even
    // number of passes the result is back in x and y.
    clip_pass(Edge::left, false);
    clip_pass(Edge::right, true);
    clip_pass(Edge::top, false);
    clip_pass(Edge::bottom, true);
}

}  // namespace korvax
