#pragma once

#include <array>
#include <cstdint>

#include "vector/mesh.h"

namespace korvax {

struct ClipPoint {
    int16_t x = 0;  // screen column and row
    int16_t y = 0;
    int16_t depth = 0;    // the corner's, or -2 for a point made on the near plane
    int16_t other_x = 0;  // the other half of the screen passes' double buffer
    int16_t other_y = 0;
};

constexpr int clip_capacity = 50;

struct ClipPolygon {
    int16_t point_count = 0;
    int16_t colour = 0;
    std::array<ClipPoint, clip_capacity> points;
};

// The one work polygon, reused for every face. A clip never writes past its
// 50 points: points beyond them are dropped (a convex face of at most 45
// corners never needs them).
extern ClipPolygon clip_polygon;

// Fills clip_polygon with the face's corners cut at depth -2.
void clip_near(const Face& face);
// Cuts clip_polygon in place to columns 0 to 319 and rows 0 to 239.
void clip_screen();

}  // namespace korvax
