#pragma once

#include <cstdint>

#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

// The BIOS data area at segment 40h: where the BIOS keeps the keyboard
// buffer, the video state and the tick count, and where programs read them.
namespace pc::bios_data_area {

constexpr uint16_t keyboard_head = 0x1A;    // 16 bits: offset of the next key to read
constexpr uint16_t keyboard_tail = 0x1C;    // 16 bits: offset where the next key goes
constexpr uint16_t keyboard_buffer = 0x1E;  // 16 key words
constexpr uint16_t keyboard_buffer_end = 0x3E;
constexpr uint16_t video_mode = 0x49;          // 8 bits
constexpr uint16_t screen_columns = 0x4A;      // 16 bits
constexpr uint16_t page_size_bytes = 0x4C;     // 16 bits
constexpr uint16_t page_start = 0x4E;          // 16 bits: offset of the active page
constexpr uint16_t cursor_positions = 0x50;    // 8 pages of a column byte, then a row byte
constexpr uint16_t cursor_position_count = 8;  // pages
constexpr uint16_t cursor_shape = 0x60;        // 16 bits: start line high, end line low
constexpr uint16_t active_page = 0x62;         // 8 bits
constexpr uint16_t crtc_port = 0x63;           // 16 bits: the CRT controller's index port
constexpr uint16_t tick_count = 0x6C;          // 32 bits: timer ticks since midnight
constexpr uint16_t midnight_flag = 0x70;       // 8 bits: set when the count passed midnight
constexpr uint16_t last_row = 0x84;            // 8 bits: text rows on screen, less one
constexpr uint16_t char_height = 0x85;         // 16 bits: scan lines a character

constexpr FarPtr at(uint16_t offset) { return {memory_map::bios_data_segment, offset}; }

}  // namespace pc::bios_data_area
