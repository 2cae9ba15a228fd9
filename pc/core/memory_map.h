#pragma once

#include <cstdint>

// Where things live in the first megabyte of the emulated PC.
namespace pc::memory_map {

constexpr uint16_t interrupt_table_segment = 0x0000;  // 256 far vectors
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t program_psp_segment = 0x0700;
// Entry points of the program's own code (interrupt handlers, far callbacks).
constexpr uint16_t program_code_segment = 0x0710;
constexpr uint16_t program_code_limit = 0x0F00;  // offsets below this
// The program's static data: records whose far address is handed around.
constexpr uint16_t program_data_segment = 0x0800;
constexpr uint32_t program_data_size_bytes = 0x4000;
// The far heap ends where conventional memory ends; its start follows from its size.
constexpr uint16_t conventional_end_segment = 0xA000;
constexpr uint16_t lowest_heap_segment = 0x0C00;
constexpr uint32_t max_far_heap_bytes =
    (static_cast<uint32_t>(conventional_end_segment - lowest_heap_segment) - 1) * 16;
constexpr uint32_t default_far_heap_bytes = 560 * 1024;

constexpr uint32_t video_window_first = 0xA0000;  // the VGA's memory window
constexpr uint32_t video_window_last = 0xBFFFF;
constexpr uint16_t video_rom_segment = 0xC000;
constexpr uint16_t bios_rom_segment = 0xF000;
constexpr uint32_t rom_first = 0xC0000;

// BIOS data area offsets (segment 0x40).
constexpr uint16_t bda_keyboard_head = 0x1A;
constexpr uint16_t bda_keyboard_tail = 0x1C;
constexpr uint16_t bda_keyboard_buffer = 0x1E;  // 16 words
constexpr uint16_t bda_keyboard_buffer_end = 0x3E;
constexpr uint16_t bda_tick_count = 0x6C;  // 32-bit
constexpr uint16_t bda_midnight_flag = 0x70;

}  // namespace pc::memory_map
