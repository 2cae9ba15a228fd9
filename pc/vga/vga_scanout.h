#pragma once

#include <cstdint>

#include "pc/core/frame.h"
#include "pc/vga/vga_attribute.h"
#include "pc/vga/vga_crtc.h"
#include "pc/vga/vga_dac.h"
#include "pc/vga/vga_graphics.h"
#include "pc/vga/vga_memory.h"
#include "pc/vga/vga_sequencer.h"
#include "pc/vga/vga_timing.h"

namespace pc {

// What the display side of the card reads to build a picture.
struct VgaView {
    const VgaMemory& memory;
    const VgaSequencer& sequencer;
    const VgaCrtc& crtc;
    const VgaGraphics& graphics;
    const VgaAttribute& attribute;
    const VgaDac& dac;
    const VgaTiming& timing;
};

// Builds the picture of one refresh from the planes, as the registers fetch
// and colour it: text from the character, attribute and font planes, or
// 256-colour and 16-colour graphics. `frame_number` paces the blinking of
// the cursor and of blinking characters. Sets the frame's size and pixels,
// and, when asked, the cells the picture was made of: writes elsewhere leave
// the next picture as it is.
void scan_out(const VgaView& view, uint16_t start_address, uint64_t frame_number, Frame& frame,
              VgaCells* cells_read = nullptr);

// The size of the picture scan_out builds from these registers.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize picture_size(const VgaView& view);

// Whether a picture built for this frame number can differ from one built for
// the previous number with nothing else changed (a blink phase turns).
bool blink_phase_changes(uint64_t frame_number);

}  // namespace pc
