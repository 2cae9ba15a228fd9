#pragma once

#include <cstdint>

// The screen state of the unchained 256-colour modes, which every drawing
// operation reads.
namespace korvax {

// All four planes answer at this segment; pixel (x, y) of a page is plane
// x & 3 at byte offset page + y * bytes_per_line + (x >> 2).
constexpr uint16_t video_segment = 0xA000;

constexpr uint8_t sequencer_map_mask = 0x02;
constexpr uint8_t status_display_off = 0x01;  // input status 1: horizontal or vertical blanking
constexpr uint8_t status_vertical_retrace = 0x08;

struct ModexScreen {
    int16_t visible_width = 0;
    int16_t visible_height = 0;
    int16_t double_buffered = 0;
    uint16_t bytes_per_line = 0;  // logical width / 4
    int16_t lines_available = 0;  // whole lines in the window; the page height once double buffered
    uint16_t visible_page_offset = 0;
    uint16_t hidden_page_offset = 0;  // the page to draw on
    int16_t clip_top = 0;             // rows, inclusive
    int16_t clip_bottom = 0;
    int16_t clip_left = 0;   // byte columns: pixel clip_left * 4 inclusive
    int16_t clip_right = 0;  // pixel clip_right * 4 exclusive

    friend bool operator==(const ModexScreen&, const ModexScreen&) = default;
};

extern ModexScreen modex_screen;

}  // namespace korvax
