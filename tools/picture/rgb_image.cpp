/*
 * Converts pictures between floating-point colour and packed 8-bit bytes, and resizes them. A
 * resize works out the filter weights of each axis once, then applies them in two passes through
 * an intermediate picture, so the work per pixel follows the sum of the two filter widths and not
 * their product.
 */
#include "rgb_image.h"

#include <algorithm>
#include <cmath>

namespace picture_tools {

namespace {
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// One axis of the resampling: `count` rows of `length` samples, each `stride`
// apart, from `from` samples to `to` samples, in place of a separable filter.
struct Tap {
    int index;
    float weight;
};

// Lists the source samples and weights behind each of the `to` outputs. From 4 samples to 2, scale
// and support are both 2 and output 0 is centred at 0.5, so samples -1, 0, 1 and 2 weigh 0.25,
// 0.75, 0.75 and 0.25. Sample -1 is clamped to 0, which repeats the border.
std::vector<std::vector<Tap>> taps(int from, int to) {
    const double scale = static_cast<double>(from) / to;
    const double support = std::max(1.0, scale);
    std::vector<std::vector<Tap>> all(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(centre - support));
        const int last = static_cast<int>(std::ceil(centre + support));
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double w = 1.0 - std::abs(s - centre) / support;
            if (w <= 0) continue;
            all[size_t(i)].push_back({std::clamp(s, 0, from - 1), static_cast<float>(w)});
            total += w;
        }
        // Without this division by the total (2 in that example) a flat colour would change
        // brightness.
        for (Tap& t : all[size_t(i)]) t.weight = static_cast<float>(t.weight / total);
    }
    return all;
}
}  // namespace

std::vector<uint8_t> RgbImage::to_rgba8() const {
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * 4);
    for (const Rgb& p : pixels_) {
        out.insert(out.end(), {to_byte(p.r), to_byte(p.g), to_byte(p.b), 255});
    }
    return out;
}

std::vector<uint8_t> RgbImage::to_rgb8() const {
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * 3);
    for (const Rgb& p : pixels_) out.insert(out.end(), {to_byte(p.r), to_byte(p.g), to_byte(p.b)});
    return out;
}

RgbImage RgbImage::from_rgb8(int width, int height, const std::vector<uint8_t>& rgb) {
    RgbImage image(width, height);
    // `rgb` must hold at least width * height * 3 bytes; its size is not checked here.
    for (size_t i = 0; i < image.pixels_.size(); ++i) {
        image.pixels_[i] = {rgb[i * 3] / 255.0f, rgb[i * 3 + 1] / 255.0f, rgb[i * 3 + 2] / 255.0f};
    }
    return image;
}

RgbImage resample(const RgbImage& source, int width, int height) {
    const auto across = taps(source.width(), width);
    const auto down = taps(source.height(), height);
    // Already at the new width but still at the old height, so the indices in `down` are rows of
    // this picture.
    RgbImage wide(width, source.height());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (const Tap& t : across[size_t(x)]) sum = sum + source.at(t.index, y) * t.weight;
            wide.at(x, y) = sum;
        }
    }
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (const Tap& t : down[size_t(y)]) sum = sum + wide.at(x, t.index) * t.weight;
            out.at(x, y) = sum;
        }
    }
    return out;
}

}  // namespace picture_tools
