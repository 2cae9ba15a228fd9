#include "picture_fit.h"

#include <algorithm>
#include <cmath>

namespace picture_tools {

namespace {
// Shown on a 4:3 screen, a pixel of 320 x 200 is 1.2 times as tall as wide.
constexpr double pixel_aspect = (4.0 / 3.0) / (static_cast<double>(screen_width) / screen_height);

// Cuts the rectangle [x, x + w) x [y, y + h) out of an image.
RgbImage cut(const RgbImage& source, int x, int y, int w, int h) {
    RgbImage out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.at(i, j) = source.at(x + i, y + j);
    return out;
}
}  // namespace

RgbImage fit_to_screen(const RgbImage& source, Fit fit) {
    if (fit == Fit::stretch) return resample(source, screen_width, screen_height);
    // How many screen pixels wide the source would be at the screen's height, keeping its shape.
    const double shown_width = screen_height * (static_cast<double>(source.width()) / source.height()) / pixel_aspect;
    if (fit == Fit::letterbox) {
        int w = screen_width, h = screen_height;
        if (shown_width > screen_width) {
            h = std::max(1, static_cast<int>(std::lround(screen_height * screen_width / shown_width)));
        } else {
            w = std::max(1, static_cast<int>(std::lround(shown_width)));
        }
        const RgbImage inner = resample(source, w, h);
        RgbImage out(screen_width, screen_height);
        const int left = (screen_width - w) / 2, top = (screen_height - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.at(left + x, top + y) = inner.at(x, y);
        return out;
    }
    // Crop: the part of the source with the screen's shape, centred.
    int w = source.width(), h = source.height();
    if (shown_width > screen_width) {
        w = std::max(1, static_cast<int>(std::lround(source.width() * screen_width / shown_width)));
    } else {
        h = std::max(1, static_cast<int>(std::lround(source.height() * shown_width / screen_width)));
    }
    return resample(cut(source, (source.width() - w) / 2, (source.height() - h) / 2, w, h), screen_width,
                    screen_height);
}

}  // namespace picture_tools
