#include "display/modex_text.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "display/masked_stores.h"
#include "display/modex_screen.h"
#include "display/video_window.h"
#include "pc/pc.h"

namespace korvax {

ModexTextState modex_text_state;
const pc::LoadedGlobal<decltype(modex_text_state)> modex_text_state_at_load(modex_text_state);

namespace {
constexpr uint8_t glyph_width = 8;
constexpr int text_buffer_bytes = 100;

// Entry i is i with its bits in reverse order: the leftmost pixel moves to
// bit 0, where the plane arithmetic wants it.
constexpr std::array<uint8_t, 256> bit_reversal = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int reversed = 0;
        for (int b = 0; b < 8; ++b) reversed |= ((i >> b) & 1) << (7 - b);
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(reversed);
    }
    return table;
}();
}  // namespace

void modex_text_init(pc::Cpu& m) {
    ModexTextState& t = modex_text_state;
    t.font_8x8 = pc::bios_get_font(m, pc::bios_font::rom_8x8).glyphs;
    t.current_font = t.font_8x8;
    t.font_8x14 = pc::bios_get_font(m, pc::bios_font::rom_8x14).glyphs;
    t.cell_height = 8;
    t.cell_width = glyph_width;
    t.row_translation = bit_reversal.data();
}

void modex_select_font(int16_t font) {
    ModexTextState& t = modex_text_state;
    t.cell_width = glyph_width;
    t.row_translation = bit_reversal.data();
    if (font == 1) {
        t.current_font = t.font_8x14;
        t.cell_height = 14;
    } else if (font == 0) {
        t.current_font = t.font_8x8;
        t.cell_height = 8;
    }
}

namespace {
// The set pixels' groups of a line of text, drawn once the line is laid out:
// glyphs side by side reach other planes of the bytes they share, so the
// groups can go by their masks, each mask written once (as a word of index
// and value, holding no index between writes) for all its stores.
video_window::MaskedStores glyph_groups;

uint8_t lay_out_char(pc::Cpu& m, uint8_t c, int16_t x, int16_t y, uint16_t page) {
    const ModexTextState& t = modex_text_state;
    const uint16_t bytes_per_line = modex_screen.bytes_per_line;
    auto o = static_cast<uint16_t>(page + y * bytes_per_line + (static_cast<uint16_t>(x) >> 2));
    const int shift = x & 3;
    const pc::FarPtr glyph = t.current_font + c * t.cell_height;
    for (int row = 0; row < t.cell_height; ++row, o = static_cast<uint16_t>(o + bytes_per_line)) {
        const uint8_t bits = m.memory().read8(glyph + row);
        if (bits == 0) continue;
        // Pixel x - shift + k is bit k: three groups of four planes, one byte offset each.
        const auto pixels = static_cast<uint16_t>(t.row_translation[bits] << shift);
        for (int group = 0; group < 3; ++group) {
            const auto planes = static_cast<uint8_t>((pixels >> (4 * group)) & 0x0F);
            if (planes != 0) glyph_groups.add(static_cast<uint16_t>(o + group), planes);
        }
    }
    return t.cell_width;
}

void draw_laid_out(pc::Cpu& m, uint8_t colour) {
    glyph_groups.flush(m, colour, [&m](uint8_t planes) { video_window::set_map_mask_indexed(m, planes); });
}
}  // namespace

uint8_t modex_draw_char(pc::Cpu& m, uint8_t c, int16_t x, int16_t y, uint16_t page, uint8_t colour) {
    const uint8_t advance = lay_out_char(m, c, x, y, page);
    draw_laid_out(m, colour);
    return advance;
}

void modex_printf(pc::Cpu& m, int16_t x, int16_t y, uint16_t page, uint8_t colour, const char* format, ...) {
    char text[text_buffer_bytes] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    for (const char* c = text; *c != '\0'; ++c) {
        x = static_cast<int16_t>(x + lay_out_char(m, static_cast<uint8_t>(*c), x, y, page));
    }
    draw_laid_out(m, colour);
}

}  // namespace korvax
