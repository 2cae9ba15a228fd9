#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

// The main show: the spinning object between two rules, the title below and
// the eleven messages fading in and out above, in unchained 320 x 240 with
// two pages. Expects the object, the tables, the light, the renderer's boxes
// and the fonts ready and the display in text mode; returns with the palette
// faded out and text mode set again. A key ends it early and stays waiting.
void run_message_sequence(pc::Cpu& m);

// Message `number` (1 to 11) in colour 7 into the page at offset 0, whichever
// of the two pages is hidden at the time.
void draw_message(pc::Cpu& m, int16_t number);

}  // namespace korvax
