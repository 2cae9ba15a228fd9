/*
 * Prints text into the emulated text memory as a terminal would. Screen size and cursor are read
 * from the BIOS data area on each call, so changes made there by others take effect. put_text()
 * moves a local copy of the cursor and at the end stores it in the data area and sends it to the
 * CRT controller. A cell is two bytes, character then attribute, at (row * columns + column) * 2.
 */
#include "pc/bios/text_screen.h"

#include <algorithm>
#include <vector>

#include "pc/core/bios_data_area.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_map.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {
namespace bda = bios_data_area;

using memory_map::text_segment;
}  // namespace

// A stored width of 0 counts as 1.
int TextScreen::columns() const { return std::max<int>(1, memory_.read16(bda::at(bda::screen_columns))); }

// The data area holds the number of the last row, so 24 means 25 rows.
int TextScreen::rows() const { return memory_.read8(bda::at(bda::last_row)) + 1; }

TextScreen::Cursor TextScreen::cursor() const {
    Memory& memory = memory_;
    return {memory.read8(bda::at(bda::cursor_positions + 1)), memory.read8(bda::at(bda::cursor_positions))};
}

void TextScreen::set_cursor(Cursor c) {
    Memory& memory = memory_;
    memory.write8(bda::at(bda::cursor_positions), static_cast<uint8_t>(c.column));
    memory.write8(bda::at(bda::cursor_positions + 1), static_cast<uint8_t>(c.row));
}

// The CRT controller's cursor location, written as the BIOS does, its index port given back.
void TextScreen::show_cursor(Cursor c) {
    PortBus& bus = bus_;
    const uint8_t index = bus.read8(ports::vga_crtc_index);
    // Counted in cells, not bytes: row 12, column 40 of 80 is 1000, or 03E8, sent as 03 and E8.
    // Each word write puts its low byte in the index port and its high byte in the data port after
    // it.
    const auto location = static_cast<uint16_t>(c.row * columns() + c.column);
    bus.write16(ports::vga_crtc_index, static_cast<uint16_t>((location >> 8) << 8 | VgaCrtc::cursor_location_high));
    bus.write16(ports::vga_crtc_index, static_cast<uint16_t>((location & 0xFF) << 8 | VgaCrtc::cursor_location_low));
    bus.write8(ports::vga_crtc_index, index);
}

void TextScreen::scroll_up() {
    Memory& memory = memory_;
    const int width = columns();
    const auto line_bytes = static_cast<uint32_t>(width * 2);
    std::vector<uint8_t> line(line_bytes);
    // Going from the top down, each row is read before the next copy overwrites it. The cursor is
    // left to the caller.
    for (int row = 1; row < rows(); ++row) {
        memory.read_block(FarPtr(text_segment, static_cast<uint16_t>(row * line_bytes)), line);
        memory.write_block(FarPtr(text_segment, static_cast<uint16_t>((row - 1) * line_bytes)), line);
    }
    const auto last = static_cast<uint16_t>((rows() - 1) * line_bytes);
    for (int column = 0; column < width; ++column) {
        memory.write8(FarPtr(text_segment, static_cast<uint16_t>(last + column * 2)), ' ');
        memory.write8(FarPtr(text_segment, static_cast<uint16_t>(last + column * 2 + 1)), blank_attribute);
    }
}

void TextScreen::put_text(std::string_view text) {
    Memory& memory = memory_;
    const int width = columns();
    Cursor c = cursor();
    // A line feed also returns to column 0. Past the last row the screen scrolls and the cursor
    // stays on the bottom row.
    auto new_line = [&] {
        c.column = 0;
        if (++c.row >= rows()) {
            scroll_up();
            c.row = rows() - 1;
        }
    };
    for (const char ch : text) {
        switch (ch) {
        case '\n':
            new_line();
            break;
        case '\r':
            c.column = 0;
            break;
        case '\b':
            // Backspace moves without erasing and stops at the left edge.
            if (c.column > 0) --c.column;
            break;
        case '\a':
            break;
        case '\t':
            // A tab writes at least one space: from column 5 it writes three, from column 8 eight.
            // Wrapping to column 0 ends it too.
            do {
                memory.write8(FarPtr(text_segment, static_cast<uint16_t>((c.row * width + c.column) * 2)), ' ');
                if (++c.column >= width) new_line();
            } while (c.column % 8 != 0);
            break;
        default:  // the character only: the cell keeps its attribute
            memory.write8(FarPtr(text_segment, static_cast<uint16_t>((c.row * width + c.column) * 2)),
                          static_cast<uint8_t>(ch));
            // The wrap comes at once, so filling the last cell of the bottom row scrolls the
            // screen.
            if (++c.column >= width) new_line();
            break;
        }
    }
    set_cursor(c);
    show_cursor(c);
}

void TextScreen::clear() {
    Memory& memory = memory_;
    // The attributes are reset as well, unlike in put_text(), which keeps them except in rows
    // blanked by scrolling.
    const int cells = columns() * rows();
    for (int i = 0; i < cells; ++i) {
        memory.write8(FarPtr(text_segment, static_cast<uint16_t>(i * 2)), ' ');
        memory.write8(FarPtr(text_segment, static_cast<uint16_t>(i * 2 + 1)), blank_attribute);
    }
    set_cursor({0, 0});
    show_cursor({0, 0});
}

}  // namespace pc
