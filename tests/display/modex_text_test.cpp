/*
 * Checks Mode X text by the pixels left in page 0, by the map-mask words in the I/O trace, and by
 * the fields of the global modex_text_state. Cases about shifting, transparency, line wrap and
 * length use a made-up font whose few set rows make the result easy to state. The others draw with
 * the BIOS fonts and compare against pixel sets built from the ROM tables.
 */
#include "display/modex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/modex_fill.h"
#include "display/modex_mode.h"
#include "pc/bios/rom_fonts.h"
#include "support/modex_page.h"
#include "support/test_machine.h"

namespace {

using korvax::modex_text_state;
using test::PixelSet;

// Glyph codes must not be 0, which would end a string passed to modex_printf.
constexpr uint8_t one_left_pixel = 1;  // glyph 1: row 0 is 0x80
constexpr uint8_t full_row = 2;        // glyph 2: row 0 is 0xFF
constexpr uint8_t full_glyph = 'X';    // every row 0xFF

// Mode 1 with a font of our own: 14 rows a glyph, all empty but the three above.
struct TextPage {
    explicit TextPage(int16_t logical_width = 320) {
        pc::Machine& m = t.machine;
        korvax::modex_set_mode(m, 1, logical_width);
        korvax::modex_text_init(m);
        // Glyph g starts at byte g * 14, one byte a row, so glyph 2 begins at offset 28.
        const pc::FarPtr font = m.program_data("test font", 256 * 14);
        m.memory().write8(font + one_left_pixel * 14, 0x80);
        m.memory().write8(font + full_row * 14, 0xFF);
        for (int row = 0; row < 14; ++row) m.memory().write8(font + full_glyph * 14 + row, 0xFF);
        // This must follow modex_text_init, which selects the 8x8 font and a cell height of 8. The
        // font and the height are replaced together, as the rows of this font lie 14 to a glyph.
        modex_text_state.current_font = font;
        modex_text_state.cell_height = 14;
    }
    PixelSet drawn(int width = 320, int height = 240) { return test::drawn_pixels(t.machine, 0, width, height); }

    test::TestMachine t;
};

// The map-mask values, as index-plus-value words, that a drawing call writes.
std::vector<uint16_t> mask_words(const std::vector<pc::IoAccess>& trace) {
    std::vector<uint16_t> words;
    for (const pc::IoAccess& a : trace) {
        // A word written to the sequencer port holds the register index in its low byte and the
        // value in its high byte: 0x0402 sets register 2, the map mask, to plane 2 alone. Each
        // access to this port is kept, so writes to another sequencer register would show up as a
        // mismatch.
        if (a.port == 0x3C4) words.push_back(a.value);
    }
    return words;
}

struct GlyphCase {
    const char* name;
    uint8_t glyph;
    int16_t x;
    std::vector<uint16_t> masks;  // each written once, for all its stores, lowest first
    int first_pixel;
    int last_pixel;
};

class ModexGlyphRows : public testing::TestWithParam<GlyphCase> {};

TEST_P(ModexGlyphRows, ShiftIntoAtMostThreeFourPixelGroups) {
    const GlyphCase& c = GetParam();
    TextPage page;
    pc::Machine& m = page.t.machine;
    // The trace starts only after the page is set up, so the mode set's own sequencer writes stay
    // out of the list.
    m.set_io_trace(true);
    EXPECT_EQ(korvax::modex_draw_char(m, c.glyph, c.x, 3, 0, 9), 8);
    EXPECT_EQ(mask_words(m.io_trace()), c.masks);
    PixelSet want;
    for (int x = c.first_pixel; x <= c.last_pixel; ++x) want.insert({x, 3});
    EXPECT_EQ(page.drawn(), want);
}

// A full row at x = 5 covers pixels 5 to 12: planes 1 to 3 of byte 1 (mask 0x0E), all of byte 2
// (0x0F) and plane 0 of byte 3 (0x01). At x = 8 it fills two whole bytes, which share the single
// mask 0x0F.
INSTANTIATE_TEST_SUITE_P(Cases, ModexGlyphRows,
                         testing::Values(GlyphCase{"leftPixelAt6", one_left_pixel, 6, {0x0402}, 6, 6},
                                         GlyphCase{"fullRowAt5", full_row, 5, {0x0102, 0x0E02, 0x0F02}, 5, 12},
                                         GlyphCase{"fullRowOnAByteBound", full_row, 8, {0x0F02}, 8, 15}),
                         [](const testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

TEST(ModexText, GlyphsAreDrawnTransparentlyAndAnEmptyOneStillAdvances) {
    TextPage page;
    pc::Machine& m = page.t.machine;
    // The background is colour 3 rather than 0, so a glyph that also painted its clear bits would
    // be noticed.
    korvax::modex_fill_rect(m, 0, 0, 40, 20, 0, 3);
    m.set_io_trace(true);
    korvax::modex_printf(m, 0, 2, 0, 9, "%c %c", one_left_pixel, one_left_pixel);
    // Both glyphs' pixels are plane 0 of their bytes: one mask for the line, and the space adds none.
    EXPECT_EQ(mask_words(m.io_trace()), (std::vector<uint16_t>{0x0102}));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool glyph_pixel = y == 2 && (x == 0 || x == 16);
            EXPECT_EQ(test::page_pixel(m, 0, x, y), glyph_pixel ? 9 : 3) << x << "," << y;
        }
    }
}

// The pixels of the BIOS glyph of c with its corner at (x, y).
PixelSet bios_glyph(const uint8_t* rows, int height, int x, int y) {
    PixelSet s;
    for (int r = 0; r < height; ++r) {
        for (int b = 0; b < 8; ++b) {
            // Bit 7 is the leftmost pixel, so 0x80 sets only column x.
            if ((rows[r] >> (7 - b)) & 1) s.insert({x + b, y + r});
        }
    }
    return s;
}

TEST(ModexText, InitFindsTheBiosSetsAndEachFontDrawsItsOwnRows) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_text_init(m);  // in text mode: it only asks the BIOS
    EXPECT_EQ(modex_text_state.font_8x8, pc::bios_get_font(m, 3).glyphs);
    EXPECT_EQ(modex_text_state.font_8x14, pc::bios_get_font(m, 2).glyphs);
    EXPECT_EQ(modex_text_state.current_font, modex_text_state.font_8x8);
    EXPECT_EQ(modex_text_state.cell_height, 8);
    EXPECT_EQ(modex_text_state.cell_width, 8);
    // The table mirrors a row's bits: a font keeps its leftmost pixel in bit 7, while the map mask
    // keeps the leftmost of four pixels in bit 0.
    EXPECT_EQ(modex_text_state.row_translation[1], 0x80);
    EXPECT_EQ(modex_text_state.row_translation[0xFF], 0xFF);

    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_select_font(1);
    // x = 9 is not a multiple of 4, so the glyph's eight columns spread over three byte addresses.
    korvax::modex_printf(m, 9, 4, 0, 15, "A");
    EXPECT_EQ(test::drawn_pixels(m, 0, 320, 240), bios_glyph(&pc::rom_fonts::font_8x14['A' * 14], 14, 9, 4));

    // Without this clearing, pixels of the taller glyph would remain and be counted with the 8x8
    // one.
    korvax::modex_fill_rect(m, 0, 0, 320, 240, 0, 0);
    korvax::modex_select_font(0);
    EXPECT_EQ(modex_text_state.cell_height, 8);
    korvax::modex_printf(m, 9, 4, 0, 15, "A");
    EXPECT_EQ(test::drawn_pixels(m, 0, 320, 240), bios_glyph(&pc::rom_fonts::font_8x8['A' * 8], 8, 9, 4));
}

TEST(ModexText, PrintfFormatsLikePrintfAndAdvancesEightPixelsAGlyph) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::modex_text_init(m);
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_select_font(1);
    korvax::modex_printf(m, 20, 30, 0, 15, "%u", 1234u);
    PixelSet want;
    // The four cells start at x = 20, 28, 36 and 44 and do not overlap, so merging the sets loses
    // nothing.
    for (int i = 0; i < 4; ++i) want.merge(bios_glyph(&pc::rom_fonts::font_8x14[('1' + i) * 14], 14, 20 + 8 * i, 30));
    EXPECT_EQ(test::drawn_pixels(m, 0, 320, 240), want);
}

TEST(ModexText, FortyGlyphsFromX1EndOnTheFirstPixelOfTheNextRow) {
    TextPage page;
    // Forty glyphs cover 320 columns, x = 1 to 320. With 80 bytes a line, column 320 has the same
    // address as x = 0 of the next row.
    korvax::modex_printf(page.t.machine, 1, 10, 0, 9, "%s", std::string(40, static_cast<char>(full_glyph)).c_str());
    const PixelSet drawn = page.drawn();
    // The glyphs' rows 10-23 from x = 1 to 319; their 320th column at x = 0 one row lower.
    for (int y = 9; y < 26; ++y) {
        EXPECT_EQ(drawn.contains({1, y}) && drawn.contains({319, y}), y >= 10 && y < 24) << y;
        EXPECT_EQ(drawn.contains({0, y}), y >= 11 && y < 25) << y;
    }
}

TEST(ModexText, TextLongerThanTheBufferIsCutTo99Glyphs) {
    TextPage page(1024);  // 256 bytes a line: 128 glyphs fit
    // 120 glyphs need 960 pixels and fit in the 1024 of the line, so any that are missing were
    // lost to the length limit and not to the line's end.
    korvax::modex_printf(page.t.machine, 0, 5, 0, 9, "%s", std::string(120, static_cast<char>(one_left_pixel)).c_str());
    PixelSet want;
    for (int i = 0; i < 99; ++i) want.insert({8 * i, 5});
    // The whole line is read back: the last glyph kept is at x = 784, and a hundredth would show
    // at 792, both beyond the default width of 320.
    EXPECT_EQ(page.drawn(1024, 20), want);
}

}  // namespace
