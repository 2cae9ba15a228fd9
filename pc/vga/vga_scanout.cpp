#include "pc/vga/vga_scanout.h"

#include <algorithm>
#include <vector>

namespace pc {

namespace {
// The cursor blinks every 16 refreshes, blinking characters every 32.
bool cursor_phase_on(uint64_t n) { return (n / 8) % 2 == 0; }
bool blink_phase_on(uint64_t n) { return (n / 16) % 2 == 0; }

// The memory address counter to a plane offset, as the fetch's addressing mode shifts it.
struct Fetch {
    bool doubleword;
    bool byte;
    int wrap_bit;

    explicit Fetch(const VgaCrtc& crtc)
        : doubleword(crtc.doubleword_mode()), byte(crtc.byte_mode()), wrap_bit(crtc.word_wrap_bit15() ? 15 : 13) {}

    uint16_t offset(uint32_t address) const {
        if (doubleword) return static_cast<uint16_t>(address << 2);
        if (byte) return static_cast<uint16_t>(address);
        return static_cast<uint16_t>(address << 1 | ((address >> wrap_bit) & 1));
    }
};

// Rows as the CRT controller counts them: each shown for scan_lines_per_row
// lines (twice that with double scanning), restarting at address 0 from the
// line compare line on.
struct RowWalk {
    int repeat;
    int split_line;
    int offset_units;
    uint32_t start;

    RowWalk(const VgaCrtc& crtc, uint16_t start_address, int lines_per_row)
        : repeat(lines_per_row * (crtc.double_scan() ? 2 : 1)),
          split_line(crtc.line_compare_line()),
          offset_units(crtc.offset_units()),
          start(start_address) {}

    // The row address and the line within the row for a scan line.
    std::pair<uint32_t, int> at(int scan_line, int lines_per_row) const {
        uint32_t base = start;
        int line = scan_line;
        if (scan_line >= split_line) {
            base = 0;
            line = scan_line - split_line;
        }
        const int step = repeat / lines_per_row;  // 2 with double scanning
        const int counted = line / step;
        return {base + static_cast<uint32_t>(counted / lines_per_row * offset_units), counted % lines_per_row};
    }
};

void put(Frame& frame, size_t pixel, const std::array<uint8_t, 3>& rgb) {
    uint8_t* p = &frame.rgb[pixel * 3];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
}

int pel_shift(const VgaView& v, bool text) {
    const int pan = v.attribute.pel_panning();
    if (v.attribute.color_256()) return (pan & 7) >> 1;
    if (text && v.timing.dots_per_char == 9) return pan >= 8 ? 0 : pan + 1;
    return pan & 7;
}

void scan_text(const VgaView& v, uint16_t start, uint64_t n, Frame& frame) {
    const VgaCrtc& crtc = v.crtc;
    const int chars = crtc.horizontal_display_chars();
    const int cell_width = v.timing.dots_per_char;
    const int cell_height = crtc.scan_lines_per_row();
    const Fetch fetch(crtc);
    const RowWalk rows(crtc, start, cell_height);
    const int shift = pel_shift(v, true);
    const bool line_graphics = v.attribute.line_graphics();
    const bool blink = v.attribute.blink();
    const bool cursor_on = !crtc.cursor_disabled() && cursor_phase_on(n);
    const int underline = crtc.reg(VgaCrtc::underline_location) & 0x1F;
    const uint16_t font_a = v.sequencer.font_a_offset();
    const uint16_t font_b = v.sequencer.font_b_offset();

    std::array<std::array<uint8_t, 3>, 16> colors{};  // the sixteen attribute colours, through the DAC
    for (int i = 0; i < 16; ++i) colors[i] = v.dac.rgb888(v.attribute.dac_index(static_cast<uint8_t>(i)));

    std::vector<uint8_t> line((chars + 1) * cell_width);  // colours 0-15, one spare cell for panning
    for (int y = 0; y < frame.height; ++y) {
        const auto [row_address, row_line] = rows.at(y * (crtc.double_scan() ? 2 : 1), cell_height);
        for (int c = 0; c <= chars; ++c) {
            const uint32_t address = row_address + static_cast<uint32_t>(c);
            const uint8_t* cell = v.memory.cell(fetch.offset(address));
            const uint8_t code = cell[0];
            const uint8_t attr = cell[1];
            const uint16_t font = (attr & 0x08) != 0 ? font_a : font_b;
            uint8_t bits = v.memory.plane_byte(2, static_cast<uint16_t>(font + code * 32 + row_line));
            uint8_t fg = attr & 0x0F;
            const uint8_t bg = blink ? (attr >> 4) & 0x07 : attr >> 4;
            if (blink && (attr & 0x80) != 0 && !blink_phase_on(n)) fg = bg;
            if (row_line == underline && (attr & 0x77) == 0x01) bits = 0xFF;  // blue on black: underlined
            const bool at_cursor = cursor_on && (address & 0xFFFF) == crtc.cursor_location() &&
                                   row_line >= crtc.cursor_first_line() && row_line <= crtc.cursor_last_line();
            if (at_cursor) bits = 0xFF;
            const bool ninth =
                cell_width == 9 && (bits & 1) != 0 && (at_cursor || (line_graphics && code >= 0xC0 && code <= 0xDF));
            uint8_t* out = &line[static_cast<size_t>(c * cell_width)];
            for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) != 0 ? fg : bg;
            if (cell_width == 9) out[8] = ninth ? fg : bg;
        }
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x) put(frame, row + x, colors[line[x + shift]]);
    }
}

void scan_graphics(const VgaView& v, uint16_t start, Frame& frame, bool color_256, VgaCells& read) {
    const VgaCrtc& crtc = v.crtc;
    const int chars = crtc.horizontal_display_chars();
    const int per_char = color_256 ? 4 : 8;
    const Fetch fetch(crtc);
    const RowWalk rows(crtc, start, crtc.scan_lines_per_row());
    const int shift = pel_shift(v, false);
    std::array<uint8_t, 16> colors{};
    for (int i = 0; i < 16; ++i) colors[i] = v.attribute.dac_index(static_cast<uint8_t>(i));

    std::vector<uint8_t> line((chars + 1) * per_char);
    for (int y = 0; y < frame.height; ++y) {
        const int scan_line = y * rows.repeat;
        uint32_t row_address = rows.at(scan_line, crtc.scan_lines_per_row()).first;
        // The row's cells, from its first to its last unless the address wraps on the way.
        const uint16_t first = fetch.offset(row_address),
                       last = fetch.offset(row_address + static_cast<uint32_t>(chars));
        read.add(first);
        read.add(last);
        if (last < first) read = {0, 0xFFFF};
        for (int c = 0; c <= chars; ++c) {
            const uint8_t* cell = v.memory.cell(fetch.offset(row_address + static_cast<uint32_t>(c)));
            uint8_t* out = &line[static_cast<size_t>(c * per_char)];
            if (color_256) {
                std::copy(cell, cell + 4, out);
                continue;
            }
            for (int b = 0; b < 8; ++b) {
                uint8_t color = 0;
                for (int p = 0; p < 4; ++p) color |= static_cast<uint8_t>(((cell[p] >> (7 - b)) & 1) << p);
                out[b] = colors[color];
            }
        }
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x) put(frame, row + x, v.dac.rgb888(line[x + shift]));
    }
}
}  // namespace

bool blink_phase_changes(uint64_t frame_number) { return frame_number % 8 == 0; }

PictureSize picture_size(const VgaView& v) {
    const VgaCrtc& crtc = v.crtc;
    const int lines = v.timing.display_lines;
    if (!v.attribute.graphics()) {
        return {crtc.horizontal_display_chars() * v.timing.dots_per_char, lines / (crtc.double_scan() ? 2 : 1)};
    }
    return {crtc.horizontal_display_chars() * (v.attribute.color_256() ? 4 : 8),
            std::max(1, lines / (crtc.scan_lines_per_row() * (crtc.double_scan() ? 2 : 1)))};
}

void scan_out(const VgaView& v, uint16_t start_address, uint64_t frame_number, Frame& frame, VgaCells* cells_read) {
    VgaCells read;
    const bool text = !v.attribute.graphics();
    const bool color_256 = v.attribute.color_256();
    const PictureSize size = picture_size(v);
    frame.width = size.width;
    frame.height = size.height;
    const size_t bytes = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3;
    if (!v.attribute.display_enabled() || v.sequencer.screen_off()) {  // blanked: black
        frame.rgb.assign(bytes, 0);
    } else if (text) {
        frame.rgb.resize(bytes);  // every pixel is drawn
        scan_text(v, start_address, frame_number, frame);
        read = {0, 0xFFFF};  // the characters, their attributes and the font plane
    } else {
        frame.rgb.resize(bytes);
        scan_graphics(v, start_address, frame, color_256, read);
    }
    if (cells_read != nullptr) *cells_read = read;
}

}  // namespace pc
