/*
 * Draws captions from glyphs stored as rows of text. for_each_dot finds the lit dots and hands
 * their offsets from the text's top left to a callback; draw_pixel_text runs it once for the
 * shadow, if there is one, and once for the faces, so both follow the same layout. blend does the
 * clipping, and pixel_text_width repeats the same advance arithmetic without drawing.
 */
#include "pixel_font.h"

#include <array>
#include <map>

namespace picture_art {

using picture_tools::mix;
using picture_tools::Rgb;
using picture_tools::RgbImage;

namespace {
using Rows = std::array<const char*, pixel_glyph_height>;

// A '#' is a lit dot and any other character is empty. A new glyph needs all seven rows of five
// characters: a row left out would be a null pointer, and for_each_dot reads columns 0 to 4 of
// every row.
const std::map<char, Rows>& font() {
    // Filled on the first call and then kept, so the row references returned by rows_of stay
    // valid.
    static const std::map<char, Rows> table{
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
        {'J', {"  ###", "    #", "    #", "    #", "    #", "#   #", " ### "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
        {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
        {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
        {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
        {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
        {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
        {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
        {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
        {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
        {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
        {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
        {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    };
    return table;
}

const Rows& rows_of(char c) {
    const auto& table = font();
    const auto found = table.find(c);
    // Characters without a glyph, lower case included, draw nothing but still take up a full
    // letter's advance. The blank entry must exist, or at() throws.
    return found != table.end() ? found->second : table.at(' ');
}

void blend(RgbImage& canvas, int x, int y, Rgb colour, float alpha) {
    // Clipping is done per pixel, so text may hang over any side of the canvas and its visible
    // part is still drawn.
    if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) return;
    canvas.at(x, y) = mix(canvas.at(x, y), colour, alpha);
}

// Calls plot once for each canvas pixel of a lit dot, letter by letter from the left. At scale 2
// the dot in row 3, column 1 of the first letter covers x 2 to 3 and y 6 to 7. A scale of 0 or
// less plots nothing.
template <typename Plot>
void for_each_dot(std::string_view text, int scale, int spacing, Plot plot) {
    // Counted in canvas pixels, with the scale already applied.
    int pen = 0;
    for (char c : text) {
        const Rows& rows = rows_of(c);
        for (int row = 0; row < pixel_glyph_height; ++row)
            for (int col = 0; col < pixel_glyph_width; ++col)
                if (rows[size_t(row)][col] == '#')
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) plot(pen + col * scale + sx, row * scale + sy);
        // The gap scales along with the glyph: spacing 1 advances 6 pixels at scale 1 and 12 at
        // scale 2. pixel_text_width relies on this same step, so the two must change together.
        pen += (pixel_glyph_width + spacing) * scale;
    }
}
}  // namespace

int pixel_text_width(std::string_view text, int scale, int spacing) {
    // Without this, empty text would get a negative width, as the formula takes one gap away.
    if (text.empty()) return 0;
    // The gap after the last letter is removed: three letters at scale 2 and spacing 1 give 3 * 6
    // * 2 - 2 = 34. The shadow's extra pixel on the right is not included.
    return static_cast<int>(text.size()) * (pixel_glyph_width + spacing) * scale - spacing * scale;
}

void draw_pixel_text(RgbImage& canvas, int x, int y, std::string_view text, const PixelTextStyle& style) {
    // The index of the last pixel row rather than the row count, so the shading reaches `bottom`
    // exactly there: at scale 2 it is 13 and dy runs from 0 to 13.
    const float height = static_cast<float>(pixel_glyph_height * style.scale - 1);
    // The whole text's shadow goes down before any face; done letter by letter, a shadow could
    // darken the face of the letter before it. Its offset is one canvas pixel at any scale.
    if (style.shadow_alpha > 0) {
        for_each_dot(text, style.scale, style.spacing,
                     [&](int dx, int dy) { blend(canvas, x + dx + 1, y + dy + 1, style.shadow, style.shadow_alpha); });
    }
    for_each_dot(text, style.scale, style.spacing, [&](int dx, int dy) {
        // The shade follows canvas rows, not font rows, so enlarged dots are shaded within
        // themselves too. At scale 1 the middle row gets 3 / 6 = 0.5.
        blend(canvas, x + dx, y + dy, mix(style.top, style.bottom, height > 0 ? static_cast<float>(dy) / height : 0),
              1);
    });
}

}  // namespace picture_art
