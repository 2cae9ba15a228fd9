#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The transition effects of `Picture::show` and `Picture::hide`, by number.
namespace transition {
constexpr uint8_t at_once = 0;
constexpr uint8_t column_wipe = 1;        // 160 retraces
constexpr uint8_t row_wipe = 2;           // 200 retraces
constexpr uint8_t split_slide_h = 3;      // 322 retraces, show only
constexpr uint8_t split_slide_v = 4;      // 200 retraces, show only
constexpr uint8_t vertical_blinds = 5;    // unpaced
constexpr uint8_t horizontal_blinds = 6;  // 20 retraces
constexpr uint8_t palette_only = 7;       // show sets the palette and draws nothing
constexpr uint8_t palette_fade = 8;       // 128 retraces
}  // namespace transition

// The effect routines draw the mode-13h screen from `source`, 64000 pixels
// laid out as the screen is, one step per vertical retrace (the slides one
// half-step, the vertical blinds unpaced). A null source draws colour 0
// where a picture pixel would go: the hide effects.
void effect_column_wipe(pc::Cpu& m, pc::FarPtr source);
void effect_row_wipe(pc::Cpu& m, pc::FarPtr source);
void effect_split_slide_h(pc::Cpu& m, pc::FarPtr source);
void effect_split_slide_v(pc::Cpu& m, pc::FarPtr source);
void effect_vertical_blinds(pc::Cpu& m, pc::FarPtr source);
void effect_horizontal_blinds(pc::Cpu& m, pc::FarPtr source);

}  // namespace korvax
