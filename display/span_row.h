#pragma once

#include <array>
#include <cstdint>

#include "display/video_window.h"
#include "pc/pc.h"

namespace korvax {

constexpr std::array<uint8_t, 4> left_edge_masks{0x0F, 0x0E, 0x0C, 0x08};   // first pixel's plane up to 3
constexpr std::array<uint8_t, 4> right_edge_masks{0x0F, 0x01, 0x03, 0x07};  // plane 0 up to the last pixel's

// The span filler's cut of [left, right) on row y to the clip rectangle; false when nothing is left.
inline bool clip_span_row(int& left, int& right, int y) {
    const ModexScreen& s = modex_screen;
    if (right < left || y < s.clip_top || y > s.clip_bottom) return false;
    const int right_limit = s.clip_right * 4;
    if (left > right_limit) return false;
    if (right > right_limit) right = right_limit;
    const int left_limit = s.clip_left * 4;
    if (right < left_limit) return false;
    if (left < left_limit) left = left_limit;
    return right > left;
}

// The span filler on whole ints, so that a triangle's edges near the ends of
// the 16-bit range are clipped rather than wrapped; the mask is the caller's.
void fill_span_row(pc::Cpu& m, video_window::MapMask& mask, int left, int right, int y, uint8_t colour, uint16_t page);

}  // namespace korvax
