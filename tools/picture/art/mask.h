#pragma once

#include <cstddef>
#include <vector>

namespace picture_art {

struct Point {
    float x = 0, y = 0;
};
using Polygon = std::vector<Point>;

// A shape drawn from polygons: each one adds to the shape or cuts it away.
struct Piece {
    Polygon outline;
    bool cut = false;
};
using Shape = std::vector<Piece>;

// A two-level picture of a shape, sampled at pixel centres; 1 inside.
class Mask {
public:
    Mask(int width, int height) : width_(width), height_(height), bits_(size_t(width) * height, 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && bits_[size_t(y) * width_ + x] != 0;
    }
    void set(int x, int y, bool on) { bits_[size_t(y) * width_ + x] = on ? 1 : 0; }

    // Draws the pieces in order, coordinates scaled by `scale`.
    void draw(const Shape& shape, float scale);

private:
    void fill(const Polygon& polygon, float scale, bool on);

    int width_;
    int height_;
    std::vector<unsigned char> bits_;
};

// The Euclidean distance of every sample to the shape's edge, in samples:
// positive inside, negative outside.
std::vector<float> signed_distance(const Mask& mask);

}  // namespace picture_art
