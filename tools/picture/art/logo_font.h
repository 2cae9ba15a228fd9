#pragma once

#include <string_view>

#include "mask.h"

namespace picture_art {

// A bold, angular display face for the logos: capitals built from bars and
// slanted strokes with cut corners, 7 units tall.
constexpr float logo_glyph_height = 7.0f;

struct LogoLayout {
    float x = 0, y = 0;    // top left of the first letter, in pixels
    float unit = 1;        // pixels per design unit
    float lean = 0;        // italic: sideways shift per unit of height
    float spacing = 1.2f;  // units between letters
};

// The letters of `text` (capitals and blanks) placed as the layout says.
Shape logo_text(std::string_view text, const LogoLayout& layout);
// The width of the text in units, without the lean.
float logo_text_width(std::string_view text, float spacing);

}  // namespace picture_art
