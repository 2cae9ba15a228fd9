#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/base/video_format.h"

namespace host {

struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest part of the shape aspect_width:aspect_height in the middle of a
// frame, on even pixels: where the picture goes, whatever its own pixel counts.
PictureArea picture_area(VideoSize frame, int aspect_width, int aspect_height);
// The largest 4:3 part: where a monitor's picture goes.
inline PictureArea four_by_three_area(VideoSize frame) { return picture_area(frame, 4, 3); }

// Scales RGB pictures sharply: each pixel is first repeated a whole number of
// times across and down (the least that reaches the output's size), and that
// enlargement is then averaged down by area onto the output. An output pixel
// is the mean of the enlarged pixels it covers, rounded to nearest, in exact
// integer arithmetic: the same picture gives the same pixels everywhere, and
// an output a whole multiple of the picture is the picture's pixels repeated.
class SharpScaler {
public:
    // Scales width x height pixels of `rgb` (rows of width * 3 bytes) onto
    // out_width x out_height pixels at `out`, whose rows are out_stride bytes apart.
    void scale(const uint8_t* rgb, int width, int height, uint8_t* out, int out_width, int out_height,
               size_t out_stride);

private:
    // What each output pixel along one axis takes from the source pixels: the
    // weights of source pixels first[i], first[i] + 1, ... summing to `total`.
    struct Axis {
        int from = 0;
        int to = 0;
        uint64_t total = 0;
        std::vector<int> first;        // per output pixel
        std::vector<uint32_t> offset;  // per output pixel, and one past the last: its weights in `weights`
        std::vector<uint32_t> weights;

        void fit(int source, int output);
    };

    Axis columns_;
    Axis rows_;
    std::vector<uint32_t> across_;  // every source row scaled across, before the rows are averaged down
};

}  // namespace host
