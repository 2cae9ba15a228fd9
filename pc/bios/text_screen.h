#pragma once

#include <cstdint>
#include <string_view>

#include "pc/core/memory.h"
#include "pc/core/port_bus.h"

namespace pc {

// Where the console's text also appears: the text screen of the video
// adapter, while text mode is on.
class ConsoleScreen {
public:
    virtual ~ConsoleScreen() = default;
    virtual void put_text(std::string_view text) = 0;  // "\n" is a new line, as DOS writes it
    virtual void clear() = 0;
};

// The colour text screen at B800h as the BIOS teletype writes it: the cursor
// kept in the BIOS data area and shown by the CRT controller, carriage
// return, line feed (as DOS writes a new line), backspace, tab, and
// scrolling up at the bottom.
class TextScreen final : public ConsoleScreen {
public:
    static constexpr uint8_t blank_attribute = 0x07;  // light grey on black

    TextScreen(Memory& memory, PortBus& bus) : memory_(memory), bus_(bus) {}

    void put_text(std::string_view text) override;
    void clear() override;

private:
    struct Cursor {
        int row;
        int column;
    };
    Cursor cursor() const;
    void set_cursor(Cursor c);
    int columns() const;
    int rows() const;
    void scroll_up();
    void show_cursor(Cursor c);

    Memory& memory_;
    PortBus& bus_;
};

}  // namespace pc
