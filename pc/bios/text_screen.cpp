#include "pc/bios/text_screen.h"

#include <algorithm>
#include <vector>

#include "pc/core/memory_map.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {
constexpr uint16_t text_segment = 0xB800;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_cursor = 0x50;  // page 0: column, then row
constexpr uint16_t bda_last_row = 0x84;

FarPtr bda(uint16_t offset) { return {memory_map::bios_data_segment, offset}; }
}  // namespace

int TextScreen::columns() const { return std::max<int>(1, memory_.read16(bda(bda_columns))); }

int TextScreen::rows() const { return memory_.read8(bda(bda_last_row)) + 1; }

TextScreen::Cursor TextScreen::cursor() const {
    return {memory_.read8(bda(bda_cursor + 1)), memory_.read8(bda(bda_cursor))};
}

void TextScreen::set_cursor(Cursor c) {
    memory_.write8(bda(bda_cursor), static_cast<uint8_t>(c.column));
    memory_.write8(bda(bda_cursor + 1), static_cast<uint8_t>(c.row));
}

// The CRT controller's cursor location, written as the BIOS does, its index port given back.
void TextScreen::show_cursor(Cursor c) {
    const uint8_t index = bus_.read8(Vga::crtc_port);
    const auto location = static_cast<uint16_t>(c.row * columns() + c.column);
    bus_.write16(Vga::crtc_port, static_cast<uint16_t>((location >> 8) << 8 | VgaCrtc::cursor_location_high));
    bus_.write16(Vga::crtc_port, static_cast<uint16_t>((location & 0xFF) << 8 | VgaCrtc::cursor_location_low));
    bus_.write8(Vga::crtc_port, index);
}

void TextScreen::scroll_up() {
    const int width = columns();
    const auto line_bytes = static_cast<uint32_t>(width * 2);
    std::vector<uint8_t> line(line_bytes);
    for (int row = 1; row < rows(); ++row) {
        memory_.read_block(FarPtr(text_segment, static_cast<uint16_t>(row * line_bytes)), line);
        memory_.write_block(FarPtr(text_segment, static_cast<uint16_t>((row - 1) * line_bytes)), line);
    }
    const auto last = static_cast<uint16_t>((rows() - 1) * line_bytes);
    for (int column = 0; column < width; ++column) {
        memory_.write8(FarPtr(text_segment, static_cast<uint16_t>(last + column * 2)), ' ');
        memory_.write8(FarPtr(text_segment, static_cast<uint16_t>(last + column * 2 + 1)), blank_attribute);
    }
}

void TextScreen::put_text(std::string_view text) {
    const int width = columns();
    Cursor c = cursor();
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
            if (c.column > 0) --c.column;
            break;
        case '\a':
            break;
        case '\t':
            do {
                memory_.write8(FarPtr(text_segment, static_cast<uint16_t>((c.row * width + c.column) * 2)), ' ');
                if (++c.column >= width) new_line();
            } while (c.column % 8 != 0);
            break;
        default:  // the character only: the cell keeps its attribute
            memory_.write8(FarPtr(text_segment, static_cast<uint16_t>((c.row * width + c.column) * 2)),
                           static_cast<uint8_t>(ch));
            if (++c.column >= width) new_line();
            break;
        }
    }
    set_cursor(c);
    show_cursor(c);
}

void TextScreen::clear() {
    const int cells = columns() * rows();
    for (int i = 0; i < cells; ++i) {
        memory_.write8(FarPtr(text_segment, static_cast<uint16_t>(i * 2)), ' ');
        memory_.write8(FarPtr(text_segment, static_cast<uint16_t>(i * 2 + 1)), blank_attribute);
    }
    set_cursor({0, 0});
    show_cursor({0, 0});
}

}  // namespace pc
