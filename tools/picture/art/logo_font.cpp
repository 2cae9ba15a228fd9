/*
 * Builds logo letters as lists of polygons that add or cut, which Mask::draw later applies in
 * order. The table holds each letter in design units, y growing downwards; logo_text walks the
 * string with a pen, looks each letter up and maps its points to pixels, while logo_text_width
 * adds up the same advances. The order of pieces matters, because a cut removes whatever was drawn
 * before it, including parts of earlier letters.
 */
#include "logo_font.h"

#include <map>

namespace picture_art {

namespace {
constexpr float bar = 1.6f;   // horizontal strokes
constexpr float stem = 2.0f;  // vertical strokes
constexpr float top = 0, bottom = logo_glyph_height;
// The middle bar runs from 2.7 to 4.3, which leaves 2.7 units above and below it in the 7-unit
// height.
constexpr float mid_top = 2.7f, mid_bottom = mid_top + bar;

Piece rect(float x0, float y0, float x1, float y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }
// A slanted stroke with level ends: from [a0, a1] at y0 to [b0, b1] at y1.
Piece slant(float y0, float a0, float a1, float y1, float b0, float b1) {
    // The corners go round the outline; swapping the last two would cross the sides and fill two
    // triangles instead of a stroke.
    return {{{a0, y0}, {a1, y0}, {b1, y1}, {b0, y1}}};
}
Piece cut(Polygon p) { return {std::move(p), true}; }
// Cuts a corner of the glyph box [0, w] x [0, 7] at 45 degrees.
Piece cut_top_left(float c) { return cut({{-1, -1}, {c, -1}, {c, 0}, {0, c}, {-1, c}}); }
// With w = 6 and c = 1.4 the new edge runs from (4.6, 0) to (6, 1.4). The cutter extends one unit
// outside the box, so a letter spacing under 1 would let a left-hand cut bite into the letter
// before it.
Piece cut_top_right(float w, float c) { return cut({{w - c, -1}, {w + 1, -1}, {w + 1, c}, {w, c}, {w - c, 0}}); }
Piece cut_bottom_left(float c) {
    return cut({{-1, bottom - c}, {0, bottom - c}, {c, bottom}, {c, bottom + 1}, {-1, bottom + 1}});
}
Piece cut_bottom_right(float w, float c) {
    return cut({{w, bottom - c}, {w + 1, bottom - c}, {w + 1, bottom + 1}, {w - c, bottom + 1}, {w - c, bottom}});
}

struct Glyph {
    // The advance before spacing is added, not a limit on the ink: K has width 6 but its arms
    // reach 6.2.
    float width;
    Shape shape;
};

const std::map<char, Glyph>& glyphs() {
    // Built on the first call and kept until the program ends, so references handed out by glyph
    // stay valid.
    static const std::map<char, Glyph> table{
        {'A',
         {6,
          {rect(0, top, 6, bottom), cut(rect(stem, bar, 6 - stem, 3.6f).outline),
           cut(rect(stem, 3.6f + bar, 6 - stem, bottom + 1).outline), cut_top_left(1.4f), cut_top_right(6, 1.4f)}}},
        {'C',
         {6,
          {rect(0, top, 6, bar), rect(0, top, stem, bottom), rect(0, bottom - bar, 6, bottom), cut_top_left(1.4f),
           cut_bottom_left(1.4f)}}},
        {'E',
         {6,
          {rect(0, top, stem, bottom), rect(0, top, 6, bar), rect(0, mid_top, 5, mid_bottom),
           rect(0, bottom - bar, 6, bottom), cut_top_left(1.4f)}}},
        {'K',
         {6,
          {rect(0, top, stem, bottom), slant(top, 3.9f, 6.2f, 3.9f, 1.2f, 3.5f),
           slant(3.1f, 1.2f, 3.5f, bottom, 3.9f, 6.2f), cut_top_left(1.0f)}}},
        {'L', {5.6f, {rect(0, top, stem, bottom), rect(0, bottom - bar, 5.6f, bottom), cut_top_left(1.0f)}}},
        {'N',
         {6,
          {rect(0, top, stem, bottom), rect(4, top, 6, bottom), slant(top, 0, 2.3f, bottom, 3.7f, 6),
           cut_top_left(1.0f)}}},
        {'O',
         {6,
          {rect(0, top, 6, bottom), cut(rect(stem, bar, 6 - stem, bottom - bar).outline), cut_top_left(1.4f),
           cut_top_right(6, 1.4f), cut_bottom_left(1.4f), cut_bottom_right(6, 1.4f)}}},
        {'P',
         {6,
          {rect(0, top, stem, bottom), rect(0, top, 6, mid_bottom + 0.3f),
           cut(rect(stem, bar, 6 - stem, mid_top + 0.3f).outline), cut_top_left(1.4f), cut_top_right(6, 1.4f),
           cut({{5, mid_bottom + 0.3f}, {6, mid_bottom - 0.7f}, {7, mid_bottom - 0.7f}, {7, 6}})}}},
        {'R',
         {6,
          {rect(0, top, stem, bottom), rect(0, top, 6, mid_bottom), cut(rect(stem, bar, 6 - stem, mid_top).outline),
           slant(mid_top, 2.2f, 4.6f, bottom, 3.7f, 6.1f), cut_top_left(1.4f), cut_top_right(6, 1.4f)}}},
        {'S',
         {6,
          {rect(0, top, 6, bar), rect(0, top, stem, mid_bottom), rect(0, mid_top, 6, mid_bottom),
           rect(6 - stem, mid_top, 6, bottom), rect(0, bottom - bar, 6, bottom), cut_top_left(1.4f),
           cut_bottom_right(6, 1.4f)}}},
        {'T', {6, {rect(0, top, 6, bar), rect(2, top, 4, bottom)}}},
        {'V', {6, {slant(top, 0, 2, bottom, 2, 4), slant(top, 4, 6, bottom, 2, 4)}}},
        {'X', {6.2f, {slant(top, 0, 2.3f, bottom, 3.9f, 6.2f), slant(top, 3.9f, 6.2f, bottom, 0, 2.3f)}}},
        {' ', {3, {}}},
    };
    return table;
}

const Glyph& glyph(char c) {
    const auto& table = glyphs();
    const auto found = table.find(c);
    // Characters without an entry, lower case included, become a 3-unit blank. The blank entry
    // must stay in the table, or at() throws.
    return found != table.end() ? found->second : table.at(' ');
}
}  // namespace

float logo_text_width(std::string_view text, float spacing) {
    float width = 0;
    // Spacing goes between letters and not after the last: "CAT" at 1.2 gives 6 + 6 + 6 + 2 * 1.2
    // = 20.4. Empty text gives 0.
    for (size_t i = 0; i < text.size(); ++i) width += glyph(text[i]).width + (i + 1 < text.size() ? spacing : 0);
    return width;
}

Shape logo_text(std::string_view text, const LogoLayout& layout) {
    Shape shape;
    float pen = 0;
    for (char c : text) {
        const Glyph& g = glyph(c);
        for (const Piece& piece : g.shape) {
            // The table is shared and constant, so the points are moved in a copy.
            Piece placed = piece;
            for (Point& p : placed.outline) {
                // The lean is measured from the baseline, so the feet stay put and the tops move
                // furthest: lean 0.2 at unit 4 shifts the top by 0.2 * 7 * 4 = 5.6 pixels.
                p = {layout.x + (pen + p.x + layout.lean * (bottom - p.y)) * layout.unit, layout.y + p.y * layout.unit};
            }
            shape.push_back(std::move(placed));
        }
        pen += g.width + layout.spacing;
    }
    return shape;
}

}  // namespace picture_art
