#pragma once

#include <cstdint>

#include "pc/bios/text_screen.h"
#include "pc/core/device_context.h"
#include "pc/core/far_ptr.h"
#include "pc/core/firmware.h"
#include "pc/core/memory.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_bus.h"

namespace pc {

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

    explicit VideoBios(const DeviceContext& context);
    ~VideoBios();
    VideoBios(const VideoBios&) = delete;
    VideoBios& operator=(const VideoBios&) = delete;

    // AL bit 7 set keeps video memory as it is. Modes other than 03h and 13h are ignored.
    void set_mode(uint8_t mode);
    BiosFontInfo font_info(uint8_t selector);
    uint8_t mode() const;
    // Where DOS's console text also appears: the text screen in mode 03h, nowhere in graphics.
    ConsoleScreen* console_screen() { return console_screen_; }

private:
    void install_rom();

    Memory& memory_;
    PortBus& bus_;
    TextScreen text_screen_;
    ConsoleScreen* console_screen_ = nullptr;
};

}  // namespace pc
