#pragma once

#include <cstdint>
#include <memory>

#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

namespace pc {

class Machine;
class TextScreen;

// What interrupt 10h function 11h subfunction 30h answers: ES:BP, CX and DL.
struct BiosFontInfo {
    FarPtr glyphs;            // null for a selector the BIOS does not know
    uint16_t bytes_per_char;  // of the font now on screen
    uint8_t last_row;         // character rows on screen, less one
};

// The video BIOS: its ROM at C000h with the three character sets, the mode
// set of interrupt 10h function 00h for modes 03h and 13h, and the text
// screen that DOS's console writes to while text mode is on.
class VideoBios {
public:
    static constexpr uint16_t rom_segment = memory_map::video_rom_segment;
    static constexpr uint16_t font_8x8_offset = 0x1000;        // 128 characters
    static constexpr uint16_t font_8x8_upper_offset = 0x1400;  // characters 128-255: blank
    static constexpr uint16_t font_8x14_offset = 0x2000;
    static constexpr uint16_t font_8x16_offset = 0x3000;
    static constexpr uint16_t no_alternates_offset = 0x0FF0;  // an empty 9-dot alternates table
    static constexpr uint16_t notice_offset = 0x4000;

    explicit VideoBios(Machine& machine);
    ~VideoBios();
    VideoBios(const VideoBios&) = delete;
    VideoBios& operator=(const VideoBios&) = delete;

    // AL bit 7 set keeps video memory as it is. Modes other than 03h and 13h are ignored.
    void set_mode(uint8_t mode);
    BiosFontInfo font_info(uint8_t selector);
    uint8_t mode() const;

private:
    void install_rom();

    Machine& machine_;
    std::unique_ptr<TextScreen> text_screen_;
};

}  // namespace pc
