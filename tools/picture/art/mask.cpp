/*
 * Rasterises polygons into a grid of on and off samples, then measures how far each sample lies
 * from the edge. Mask::draw fills the pieces one after another by scanline. signed_distance runs
 * distance_to once towards the outside and once towards the inside, each time transforming columns
 * and then rows with transform_line, and merges both results into one signed field.
 */
#include "mask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace picture_art {

void Mask::draw(const Shape& shape, float scale) {
    // A cut clears samples set by earlier pieces, and a later piece can set them again.
    for (const Piece& piece : shape) fill(piece.outline, scale, !piece.cut);
}

// Even-odd fill, which for the simple polygons of the pieces is the same as nonzero.
void Mask::fill(const Polygon& polygon, float scale, bool on) {
    std::vector<float> crossings;
    for (int y = 0; y < height_; ++y) {
        const float sy = (static_cast<float>(y) + 0.5f) / scale;
        crossings.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            // The half-open test counts a vertex on the scanline once where the outline passes
            // through it. Level edges are skipped, so the division below never meets a zero height
            // and the crossings come in pairs.
            if ((a.y <= sy) == (b.y <= sy)) continue;
            crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // A sample belongs to the span when its centre is at or right of the left crossing and
            // left of the right one: crossings 1.2 and 4.0 at scale 1 fill 1 to 3. The limits
            // matter because set does not check its range.
            const int first = std::max(0, static_cast<int>(std::ceil(crossings[i] * scale - 0.5f)));
            const int last = std::min(width_ - 1, static_cast<int>(std::ceil(crossings[i + 1] * scale - 0.5f)) - 1);
            for (int x = first; x <= last; ++x) set(x, y, on);
        }
    }
}

namespace {
// Large but finite: with real infinities, meet would subtract infinity from infinity and give NaN.
constexpr double far_away = 1e20;

// The squared distance transform of one line (Felzenszwalb and Huttenlocher):
// the lower envelope of the parabolas rooted at every sample.
void transform_line(const double* f, double* d, int n, std::vector<int>& v, std::vector<double>& z) {
    // Where the parabolas rooted at q and p cross; beyond it q is the lower one.
    auto meet = [&](int q, int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p)); };
    size_t k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        // Drops parabolas that the new one hides entirely. The minus infinity in z[0] stops the
        // loop before k can go below 0.
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    // Positions rise and k moves forward only, so this pass is linear. It still reads f, so d must
    // be a separate buffer.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

// Distances from every sample to the nearest sample where the mask is `target`.
std::vector<double> distance_to(const Mask& mask, bool target) {
    const int w = mask.width(), h = mask.height();
    std::vector<double> grid(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grid[size_t(y) * w + x] = mask.inside(x, y) == target ? 0.0 : far_away;
    const size_t longest = size_t(std::max(w, h));
    std::vector<double> in(longest), out(longest), z(longest + 1);
    std::vector<int> v(longest);
    // The column pass leaves squared vertical distances, to which the row pass adds the squared
    // horizontal part. The root has to wait until both are done.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) in[size_t(y)] = grid[size_t(y) * w + x];
        transform_line(in.data(), out.data(), h, v, z);
        for (int y = 0; y < h; ++y) grid[size_t(y) * w + x] = out[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        transform_line(&grid[size_t(y) * w], out.data(), w, v, z);
        for (int x = 0; x < w; ++x) grid[size_t(y) * w + x] = std::sqrt(out[size_t(x)]);
    }
    return grid;
}
}  // namespace

std::vector<float> signed_distance(const Mask& mask) {
    const std::vector<double> to_outside = distance_to(mask, false);
    const std::vector<double> to_inside = distance_to(mask, true);
    std::vector<float> signed_d(to_outside.size());
    // The edge lies half a sample beyond the last sample on either side.
    for (size_t i = 0; i < signed_d.size(); ++i) {
        // Samples on either side of an edge get 0.5 and -0.5, so no value is 0. If the mask is
        // empty, the values are about -1e10.
        signed_d[i] = static_cast<float>(to_outside[i] > 0 ? to_outside[i] - 0.5 : -(to_inside[i] - 0.5));
    }
    return signed_d;
}

}  // namespace picture_art
