#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "soundkit/effects.h"

// Reading a pattern block in place: a 16-bit length N that counts itself,
// then 64 rows of events, each row closed by a 0 byte. Nothing is read at or
// past N; rows missing from a short block are empty, and an event whose bytes
// would run past N ends the block.
namespace soundkit {

constexpr int max_channels = 16;
constexpr uint8_t no_volume = 0xFF;

// One channel's event in a row; 0 means "none" for note and instrument.
struct Event {
    uint8_t note = 0;                   // 1-96
    uint8_t instrument = 0;             // 1-based
    uint8_t volume = no_volume;         // 0-64 when given
    Effect command = Effect::arpeggio;  // with parameter 0: none
    uint8_t parameter = 0;

    bool empty() const {
        return note == 0 && instrument == 0 && volume == no_volume && command == Effect::arpeggio && parameter == 0;
    }
    // For command E: which extended command, and its argument.
    ExtendedEffect extended() const { return extended_effect(parameter); }
    uint8_t extended_argument() const { return parameter & 0x0F; }
};

using Row = std::array<Event, max_channels>;

class PatternReader {
public:
    // Indexes the rows of the block at `block` (null: an empty pattern).
    void open(pc::Memory& memory, pc::FarPtr block);
    // The events of row 0-63; events for channels at or above `channels` are dropped.
    Row row(pc::Memory& memory, int row, int channels) const;

private:
    static constexpr uint16_t no_row = 0;
    pc::FarPtr block_;
    uint16_t length_ = 0;
    std::array<uint16_t, 64> row_offsets_{};  // offset of each row's first byte, no_row when absent
};

}  // namespace soundkit
