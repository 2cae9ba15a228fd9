#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace korvax {

struct ScreenBox {
    int16_t top = 0;  // first row
    int16_t bottom = 0;
    int16_t left = 0;  // first column
    int16_t right = 0;

    friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

constexpr ScreenBox full_screen_box{0, 239, 0, 319};

// The box gathered over this frame's vertices, the one of the frame before,
// and the one of the frame two before: what the hidden page shows and is erased.
extern ScreenBox current_box;
extern ScreenBox previous_box;
extern ScreenBox clear_box;

// An empty box, ready to be gathered: top 239, bottom 0, left 319, right 0.
void reset_current_box();

// One image of the object at the show's angles on the hidden page; it
// neither waits for the display nor flips.
void render_frame(pc::Cpu& m);
// Erases clear_box, fills the sorted visible faces far to near, then records
// the box of every projected vertex and moves the boxes on by one frame.
void draw_faces(pc::Cpu& m);

}  // namespace korvax
