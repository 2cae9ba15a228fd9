#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture_tools {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// A colour written as 0xRRGGBB.
inline Rgb hex(uint32_t rgb) {
    return {static_cast<float>(rgb >> 16 & 0xFF) / 255.0f, static_cast<float>(rgb >> 8 & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

// A picture in floating-point colour, 0 to 1 per component, rows top to bottom.
class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height, Rgb fill = {})
        : width_(width), height_(height), pixels_(size_t(width) * height, fill) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb& at(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
    const Rgb& at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }

    // Interleaved 8-bit RGBA, rounded and clamped, alpha 255.
    std::vector<uint8_t> to_rgba8() const;
    std::vector<uint8_t> to_rgb8() const;
    static RgbImage from_rgb8(int width, int height, const std::vector<uint8_t>& rgb);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// Resamples to the given size with a tent filter as wide as the scale
// (an area average when shrinking, linear when growing).
RgbImage resample(const RgbImage& source, int width, int height);

}  // namespace picture_tools
