#pragma once

#include <cstdint>
#include <string_view>

#include "pc/dos/console.h"

namespace pc {

class Machine;

// The colour text screen at B800h as the BIOS teletype writes it: the cursor
// kept in the BIOS data area and shown by the CRT controller, carriage
// return, line feed (as DOS writes a new line), backspace, tab, and
// scrolling up at the bottom.
class TextScreen final : public ConsoleScreen {
public:
    static constexpr uint8_t blank_attribute = 0x07;  // light grey on black

    explicit TextScreen(Machine& machine) : machine_(machine) {}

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

    Machine& machine_;
};

}  // namespace pc
