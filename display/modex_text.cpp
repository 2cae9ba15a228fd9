#include "display/modex_text.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
        // Bit b moves to bit 7 - b, so 0xC0, the two leftmost pixels, becomes 0x03.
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
    // The font pointer and cell_height change together because a glyph's address is the character
    // times cell_height. A number other than 0 or 1 keeps the current pair.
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
const pc::LoadedGlobal<decltype(glyph_groups)> glyph_groups_at_load(glyph_groups);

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

void set_map_mask(pc::Cpu& m, uint8_t planes) { video_window::set_map_mask_indexed(m, planes); }

void draw_laid_out(pc::Cpu& m, uint8_t colour) {
    glyph_groups.flush(m, colour, [&m](uint8_t planes) { set_map_mask(m, planes); });
}

// A line of text laid out, with all it was laid out from: the same text at
// the same place, from the same glyph bytes through the same translation,
// lays out the same groups. The show draws its lines anew every frame.
struct LaidOutLine {
    std::string text;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t page = 0;
    uint16_t bytes_per_line = 0;
    uint8_t cell_height = 0;
    uint8_t cell_width = 0;
    pc::FarPtr glyphs;                 // where glyph_bytes start: the glyph of the line's lowest character
    std::vector<uint8_t> glyph_bytes;  // up to the end of its highest character's glyph
    std::array<uint8_t, 256> translation{};
    video_window::StoresByMask groups;
    uint64_t last_used = 0;  // 0: empty
};

constexpr size_t kept_lines = 4;  // the show's title on either page and its message, with room to spare
std::array<LaidOutLine, kept_lines> laid_out_lines;
const pc::LoadedGlobal<decltype(laid_out_lines)> laid_out_lines_at_load(laid_out_lines);
uint64_t lines_used = 0;
const pc::LoadedGlobal<decltype(lines_used)> lines_used_at_load(lines_used);
std::vector<uint8_t> glyph_scratch;

// The glyph bytes a line reads, when they can be read back as they are: not
// from the video window (where a read loads the latches) and not across the
// end of a segment or of the first megabyte.
bool read_glyphs(pc::Cpu& m, pc::FarPtr glyphs, uint32_t count, std::vector<uint8_t>& out) {
    const uint32_t first = glyphs.linear();
    const uint32_t end = first + count;
    if (glyphs.offset() + count > 0x10000u || end > pc::Memory::size_bytes) return false;
    if (end > pc::memory_map::video_window_first && first <= pc::memory_map::video_window_last) return false;
    out.resize(count);
    m.memory().read_block(glyphs, out);
    return true;
}

// The line laid out before from all the same, or laid out now in place of
// the one used longest ago; null where its glyphs cannot be read back.
const LaidOutLine* laid_out_line(pc::Cpu& m, std::string_view text, int16_t x, int16_t y, uint16_t page) {
    const ModexTextState& t = modex_text_state;
    if (t.row_translation == nullptr) return nullptr;
    const auto [low, high] = std::minmax_element(
        text.begin(), text.end(), [](char a, char b) { return static_cast<uint8_t>(a) < static_cast<uint8_t>(b); });
    const pc::FarPtr glyphs = t.current_font + static_cast<uint8_t>(*low) * t.cell_height;
    const auto count =
        static_cast<uint32_t>((static_cast<uint8_t>(*high) - static_cast<uint8_t>(*low) + 1) * t.cell_height);
    if (!read_glyphs(m, glyphs, count, glyph_scratch)) return nullptr;
    const uint16_t bytes_per_line = modex_screen.bytes_per_line;
    const auto same = [&](const LaidOutLine& line) {
        return line.last_used != 0 && line.text == text && line.x == x && line.y == y && line.page == page &&
               line.bytes_per_line == bytes_per_line && line.cell_height == t.cell_height &&
               line.cell_width == t.cell_width && line.glyphs == glyphs && line.glyph_bytes == glyph_scratch &&
               std::equal(line.translation.begin(), line.translation.end(), t.row_translation);
    };
    LaidOutLine* line = std::find_if(laid_out_lines.begin(), laid_out_lines.end(), same);
    if (line == laid_out_lines.end()) {
        line = std::min_element(laid_out_lines.begin(), laid_out_lines.end(),
                                [](const LaidOutLine& a, const LaidOutLine& b) { return a.last_used < b.last_used; });
        int16_t at = x;
        for (const char c : text) at = static_cast<int16_t>(at + lay_out_char(m, static_cast<uint8_t>(c), at, y, page));
        glyph_groups.take(line->groups);
        line->text = text;
        line->x = x;
        line->y = y;
        line->page = page;
        line->bytes_per_line = bytes_per_line;
        line->cell_height = t.cell_height;
        line->cell_width = t.cell_width;
        line->glyphs = glyphs;
        line->glyph_bytes = glyph_scratch;
        std::copy_n(t.row_translation, line->translation.size(), line->translation.begin());
    }
    line->last_used = ++lines_used;
    return line;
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
    const std::string_view line(text);
    if (line.empty()) return;
    if (const LaidOutLine* laid_out = laid_out_line(m, line, x, y, page)) {
        laid_out->groups.make(m, colour, [&m](uint8_t planes) { set_map_mask(m, planes); });
        return;
    }
    for (const char c : line) x = static_cast<int16_t>(x + lay_out_char(m, static_cast<uint8_t>(c), x, y, page));
    draw_laid_out(m, colour);
}

}  // namespace korvax
