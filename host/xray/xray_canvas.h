#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

using Rgb = std::array<uint8_t, 3>;

// An RGB picture that the x-ray panel is drawn into: rectangles, lines and
// text in the PC's own 8 x 8 ROM characters. Drawing is clipped to the picture.
class Canvas {
public:
    static constexpr int glyph_size = 8;

    Canvas(int width, int height) : width_(width), height_(height), rgb_(static_cast<size_t>(width * height) * 3) {}

    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<uint8_t>& rgb() { return rgb_; }
    const std::vector<uint8_t>& rgb() const { return rgb_; }

    // Row y's pixels, 3 bytes each.
    uint8_t* row(int y) { return &rgb_[static_cast<size_t>(y) * static_cast<size_t>(width_) * 3]; }
    void put(int x, int y, const Rgb& c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    void fill(int x, int y, int w, int h, const Rgb& c);
    // The one-pixel border of the rectangle.
    void outline(int x, int y, int w, int h, const Rgb& c);
    void clear(const Rgb& c) { fill(0, 0, width_, height_, c); }
    // Characters 32-127 from (x, y) on, one cell of glyph_size each; others are blank.
    void text(int x, int y, std::string_view s, const Rgb& c);

private:
    int width_;
    int height_;
    std::vector<uint8_t> rgb_;
};

}  // namespace host
