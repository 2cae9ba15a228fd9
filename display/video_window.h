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

// count words from offset on, as a 16-bit string store writes them.
inline void store_words(pc::Cpu& m, uint16_t offset, uint16_t word, uint32_t count) {
    const auto low = static_cast<uint8_t>(word);
    if (low == word >> 8) {  // a colour doubled: the same bytes as a byte run twice as long
        store_run(m, offset, low, count * 2);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) m.memory().write16(pc::FarPtr(video_segment, offset) + 2 * i, word);
}

// The map mask as one drawing call sets it, written only when it changes.
class MapMask {
public:
    // Selects the map mask at the index port once; each change is then one write of the data port.
    static MapMask select(pc::Cpu& m) {
        m.outp(pc::ports::vga_sequencer_index, sequencer_map_mask);
        return MapMask(m, false);
    }
    // For a caller that has selected it already.
    static MapMask selected(pc::Cpu& m) { return MapMask(m, false); }
    // Each change as one 16-bit write of index and value, so that nothing has to hold the index.
    static MapMask indexed(pc::Cpu& m) { return MapMask(m, true); }

    void set(uint8_t planes) {
        if (planes == current_) return;
        current_ = planes;
        if (indexed_) {
            m_.outpw(pc::ports::vga_sequencer_index, static_cast<uint16_t>(planes << 8 | sequencer_map_mask));
        } else {
            m_.outp(pc::ports::vga_sequencer_data, planes);
        }
    }

private:
    MapMask(pc::Cpu& m, bool indexed) : m_(m), indexed_(indexed) {}

    pc::Cpu& m_;
    bool indexed_;
    int current_ = -1;  // not known yet: the first set writes
};

}  // namespace korvax::video_window
