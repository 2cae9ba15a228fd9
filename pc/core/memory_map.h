#pragma once

#include <cstdint>

// Where things live in the first megabyte of the emulated PC.
namespace pc::memory_map {

constexpr uint16_t interrupt_table_segment = 0x0000;  // 256 far vectors
constexpr uint16_t bios_data_segment = 0x0040;        // see bios_data_area.h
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
constexpr uint16_t graphics_segment = 0xA000;  // the window of the graphics modes
constexpr uint16_t text_segment = 0xB800;      // the colour text modes' character and attribute cells
constexpr uint16_t video_rom_segment = 0xC000;
constexpr uint16_t bios_rom_segment = 0xF000;
constexpr uint32_t rom_first = 0xC0000;

}  // namespace pc::memory_map
