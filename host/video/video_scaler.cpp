#include "host/video/video_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
// (n + d / 2) / d, rounded down, by a multiplication: exact while (n + d) * d < 2^64, which the sums of
// the largest video size keep by far.
class RoundedDivision {
public:
    explicit RoundedDivision(uint64_t d) : half_(d / 2), inverse_(d > 1 ? UINT64_MAX / d + 1 : 0) {}
    uint8_t operator()(uint64_t n) const {
        if (inverse_ == 0) return static_cast<uint8_t>(n);
        return static_cast<uint8_t>(static_cast<unsigned __int128>(n + half_) * inverse_ >> 64);
    }

private:
    uint64_t half_;
    uint64_t inverse_;
};
}  // namespace

PictureArea picture_area(VideoSize frame, int aspect_width, int aspect_height) {
    int width = frame.width & ~1;
    int height = width * aspect_height / aspect_width & ~1;
    if (height > frame.height) {
        height = frame.height & ~1;
        width = height * aspect_width / aspect_height & ~1;
    }
    return {(frame.width - width) / 2 & ~1, (frame.height - height) / 2 & ~1, width, height};
}

// In units of 1/output of an enlarged pixel, output pixel i covers
// [i * enlarged, (i + 1) * enlarged) and source pixel s covers
// [s * k * output, (s + 1) * k * output): the overlaps are whole numbers.
void SharpScaler::Axis::fit(int source, int output) {
    if (source == from && output == to) return;
    from = source;
    to = output;
    const int64_t k = std::max<int64_t>(1, (output + source - 1) / source);
    const int64_t enlarged = source * k;
    const int64_t source_span = k * output;
    total = static_cast<uint64_t>(enlarged);
    first.assign(output, 0);
    offset.assign(output + 1, 0);
    weights.clear();
    for (int64_t i = 0; i < output; ++i) {
        const int64_t lo = i * enlarged, hi = (i + 1) * enlarged;
        first[i] = static_cast<int>(lo / source_span);
        offset[i] = static_cast<uint32_t>(weights.size());
        for (int64_t s = first[i]; s * source_span < hi; ++s) {
            weights.push_back(
                static_cast<uint32_t>(std::min(hi, (s + 1) * source_span) - std::max(lo, s * source_span)));
        }
    }
    offset[output] = static_cast<uint32_t>(weights.size());
}

void SharpScaler::scale(const uint8_t* rgb, int width, int height, uint8_t* out, int out_width, int out_height,
                        size_t out_stride) {
    if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0) return;
    columns_.fit(width, out_width);
    rows_.fit(height, out_height);
    const size_t across_row = static_cast<size_t>(out_width) * 3;
    across_.resize(across_row * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = rgb + static_cast<size_t>(y) * width * 3;
        uint32_t* to = &across_[y * across_row];
        for (int i = 0; i < out_width; ++i) {
            uint32_t sum[3] = {0, 0, 0};
            const uint8_t* pixel = source + static_cast<size_t>(columns_.first[i]) * 3;
            for (uint32_t w = columns_.offset[i]; w < columns_.offset[i + 1]; ++w, pixel += 3) {
                for (int c = 0; c < 3; ++c) sum[c] += columns_.weights[w] * pixel[c];
            }
            for (int c = 0; c < 3; ++c) to[i * 3 + c] = sum[c];
        }
    }
    const RoundedDivision divide(columns_.total * rows_.total);
    int last_single = -1;  // the output row that the last single source row went to
    for (int j = 0; j < out_height; ++j) {
        uint8_t* to = out + static_cast<size_t>(j) * out_stride;
        const uint32_t* weight = &rows_.weights[rows_.offset[j]];
        const uint32_t taps = rows_.offset[j + 1] - rows_.offset[j];
        const uint32_t* first = &across_[rows_.first[j] * across_row];
        if (taps == 1) {
            // Most rows lie within one source row's repeats: the same pixels as the row before.
            if (last_single >= 0 && rows_.first[last_single] == rows_.first[j]) {
                std::memcpy(to, out + static_cast<size_t>(last_single) * out_stride, across_row);
                continue;
            }
            last_single = j;
            for (size_t x = 0; x < across_row; ++x) to[x] = divide(static_cast<uint64_t>(weight[0]) * first[x]);
            continue;
        }
        for (size_t x = 0; x < across_row; ++x) {
            uint64_t sum = 0;
            for (uint32_t t = 0; t < taps; ++t) sum += static_cast<uint64_t>(weight[t]) * first[t * across_row + x];
            to[x] = divide(sum);
        }
    }
}

}  // namespace host
