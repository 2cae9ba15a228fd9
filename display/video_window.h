#pragma once

#include <cstdint>

#include "display/modex_screen.h"
#include "pc/pc.h"

// How the drawing operations reach a page: byte and run stores into the
// window, and the sequencer's map mask choosing the planes they land in.
namespace korvax::video_window {

// Byte offset of pixel (x, y) of a page; the 16-bit sum wraps as a real-mode offset does.
inline uint16_t pixel_offset(uint16_t page, int x, int y) {
    return static_cast<uint16_t>(page + y * modex_screen.bytes_per_line + (x >> 2));
}

inline void store(pc::Cpu& m, uint16_t offset, uint8_t colour) {
    m.memory().write8(pc::FarPtr(video_segment, offset), colour);
}

// count bytes of one colour from offset on, as a string store writes them.
inline void store_run(pc::Cpu& m, uint16_t offset, uint8_t colour, uint32_t count) {
    if (count != 0) m.memory().fill(pc::FarPtr(video_segment, offset), colour, count);
}

// The map mask as one drawing call sets it, written only when it changes:
// at the data port, the sequencer's index standing at the map mask.
class MapMask {
public:
    // Selects the map mask at the index port once; each change is then one write of the data port.
    static MapMask select(pc::Cpu& m) {
        m.outp(pc::ports::vga_sequencer_index, sequencer_map_mask);
        return MapMask(m);
    }
    // For a caller that has selected it already.
    static MapMask selected(pc::Cpu& m) { return MapMask(m); }

    void set(uint8_t planes) {
        if (planes == current_) return;
        current_ = planes;
        m_.outp(pc::ports::vga_sequencer_data, planes);
    }

private:
    explicit MapMask(pc::Cpu& m) : m_(m) {}

    pc::Cpu& m_;
    int current_ = -1;  // not known yet: the first set writes
};

// The map mask as one 16-bit write of index and value, so that nothing has to hold the index.
inline void set_map_mask_indexed(pc::Cpu& m, uint8_t planes) {
    m.outpw(pc::ports::vga_sequencer_index, static_cast<uint16_t>(planes << 8 | sequencer_map_mask));
}

// The same, written only when it changes.
class IndexedMapMask {
public:
    explicit IndexedMapMask(pc::Cpu& m) : m_(m) {}

    void set(uint8_t planes) {
        if (planes == current_) return;
        current_ = planes;
        set_map_mask_indexed(m_, planes);
    }

private:
    pc::Cpu& m_;
    int current_ = -1;
};

}  // namespace korvax::video_window
