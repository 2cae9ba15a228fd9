/*
 * Stretches a frame to 4:3 by keeping its width and remaking its rows. four_by_three() works out
 * the new height, then has blend_row() fill each result row on its own from the source picture.
 * Pixels are three bytes each and are never mixed sideways, so a row can be treated as a plain run
 * of bytes.
 */
#include "host/base/picture_shape.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
// Row `y` of the result as the sum of weighed rows of the picture.
void blend_row(const pc::Frame& in, int y, int out_height, Scaling scaling, uint8_t* out) {
    const size_t row_bytes = static_cast<size_t>(in.width) * 3;
    const double scale = static_cast<double>(in.height) / out_height;  // picture rows per result row
    // Rows outside the picture read as its first or last row, so the edge cases below need no
    // checks of their own.
    const auto row = [&](int r) {
        return in.rgb.data() + static_cast<size_t>(std::clamp(r, 0, in.height - 1)) * row_bytes;
    };
    if (scaling == Scaling::nearest) {
        std::copy_n(row(static_cast<int>((y + 0.5) * scale)), row_bytes, out);
        return;
    }
    struct Weighed {
        int row;
        double weight;
    };
    Weighed parts[8];
    int count = 0;
    if (scaling == Scaling::linear) {
        // Centres are compared: for 200 rows to 240, row 0 gives -0.083, so rows -1 and 0 are
        // blended, and both read row 0.
        const double at = (y + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(at));
        const double f = at - first;
        parts[count++] = {first, 1 - f};
        parts[count++] = {first + 1, f};
    } else {
        // For 200 rows to 240, result row 1 covers 0.833 to 1.667: row 0 weighs 0.2 and row 1
        // weighs 0.8.
        const double top = y * scale, bottom = (y + 1) * scale;
        for (int r = static_cast<int>(std::floor(top)); r < bottom && count < 8; ++r) {
            const double covered = std::min<double>(bottom, r + 1) - std::max<double>(top, r);
            if (covered > 0) parts[count++] = {r, covered / scale};
        }
    }
    for (size_t i = 0; i < row_bytes; ++i) {
        double sum = 0;
        for (int p = 0; p < count; ++p) sum += parts[p].weight * row(parts[p].row)[i];
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0l, 255l));
    }
}
}  // namespace

pc::Frame four_by_three(const pc::Frame& frame, Scaling scaling) {
    const int height = frame.width * 3 / 4;
    if (frame.height <= 0 || frame.width <= 0 || height == frame.height || frame.rgb.empty()) return frame;
    pc::Frame out = frame;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(frame.width) * 3 * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        blend_row(frame, y, height, scaling, out.rgb.data() + static_cast<size_t>(y) * frame.width * 3);
    }
    // The copy still carries the source's hash, which no longer fits the new rows.
    out.pixel_hash = pc::pixel_hash(out.rgb.data(), out.rgb.size());
    return out;
}

}  // namespace host
