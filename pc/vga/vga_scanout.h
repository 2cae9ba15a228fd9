#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
// the cursor and of blinking characters. Sets the frame's size and pixels.
void scan_out(const VgaView& view, uint16_t start_address, uint64_t frame_number, Frame& frame);

// What a picture built over the last one keeps of it: each pixel's colour
// index and the colours it was drawn with, for the 256-colour pictures
// without panning (the unchained modes and mode 13h).
struct ScanReuse {
    bool valid = false;  // the frame holds the pixels these describe
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> colors{};
};

// scan_out into a frame that holds the last picture built, which `reuse`
// describes where it can: only the pixels whose colour index or colour
// changed are drawn again. `scratch` is room for the other pictures, which
// are built whole and compared. True when the frame's pixels may have changed.
bool scan_out_over(const VgaView& view, uint16_t start_address, uint64_t frame_number, Frame& frame, ScanReuse& reuse,
                   Frame& scratch);

// The size of the picture scan_out builds from these registers.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize picture_size(const VgaView& view);

// Whether pictures built for two frame numbers, with nothing else changed, are
// the same: the cursor and blinking characters are in the same phase.
bool same_blink_phase(uint64_t a, uint64_t b);

// The plane offsets whose cells a picture reads, first to last; `count` 0 when it reads none.
struct CellRange {
    uint32_t first = 0;
    uint32_t count = 0;
};
// Every cell the scan-out of these registers reads, or more: all of them for
// text (which reads its fonts too) and for a picture that wraps the planes.
CellRange displayed_cells(const VgaView& view, uint16_t start_address);

}  // namespace pc
