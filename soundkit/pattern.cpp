/*
 * Decodes packed pattern rows straight from memory. open() walks the block once and notes where
 * each row starts; row() then decodes a single row from its noted offset. Both take an event's
 * size from its flag byte, so event_size must agree with the reads in row().
 */
#include "soundkit/pattern.h"

#include <algorithm>

#include "soundkit/records.h"

namespace soundkit {

namespace {
// Bytes that follow a flag byte.
int event_size(uint8_t flags) {
    int size = 0;
    if (flags & pattern_block::event_note) ++size;
    if (flags & pattern_block::event_instrument) ++size;
    if (flags & pattern_block::event_volume) ++size;
    if (flags & pattern_block::event_command) size += 2;
    return size;
}
}  // namespace

void PatternReader::open(pc::Memory& memory, pc::FarPtr block) {
    block_ = block;
    // 0 can stand for a missing row because offset 0 holds the length word.
    row_offsets_.fill(no_row);
    // A null block gets length 0, so the loop below doesn't run and every row reads as empty.
    length_ = block.is_null() ? 0 : memory.read16(block + pattern_block::length);
    uint32_t offset = pattern_block::first_row;
    for (int r = 0; r < pattern_block::rows && offset < length_; ++r) {
        row_offsets_[static_cast<size_t>(r)] = static_cast<uint16_t>(offset);
        for (;;) {
            if (offset >= length_) break;
            const uint8_t flags = memory.read8(block + static_cast<int32_t>(offset));
            ++offset;
            if (flags == 0) break;
            // This may step past the length; the check at the top of the loop then stops before
            // anything is read there.
            offset += static_cast<uint32_t>(event_size(flags));
        }
    }
}

Row PatternReader::row(pc::Memory& memory, int row, int channels) const {
    Row events{};
    if (row < 0 || row >= pattern_block::rows) return events;
    uint32_t offset = row_offsets_[static_cast<size_t>(row)];
    if (offset == no_row) return events;
    auto next = [&] { return memory.read8(block_ + static_cast<int32_t>(offset++)); };
    while (offset < length_) {
        const uint8_t flags = next();
        if (flags == 0) break;
        // A cut-off event ends the row but keeps the events already decoded.
        if (offset + static_cast<uint32_t>(event_size(flags)) > length_) break;
        Event e;
        if (flags & pattern_block::event_note) e.note = next();
        if (flags & pattern_block::event_instrument) e.instrument = next();
        if (flags & pattern_block::event_volume) e.volume = next();
        if (flags & pattern_block::event_command) {
            // Both bytes are consumed even if the command is then dropped, or the next flag byte
            // would be read from the wrong place.
            const uint8_t command = next();
            const uint8_t parameter = next();
            if (command <= effect_number(Effect::set_speed)) {  // others are not commands of the set
                e.command = static_cast<Effect>(command);
                e.parameter = parameter;
            }
        }
        const int channel = flags & pattern_block::event_channel_mask;
        // Skipped only once its bytes are read, for the same reason. `channels` must not exceed
        // max_channels, the size of Row.
        if (channel >= channels) continue;
        // A value with the top bit set is no volume change; others above 64 count as 64.
        if (e.volume != no_volume) e.volume = (e.volume & 0x80) ? no_volume : std::min<uint8_t>(e.volume, 64);
        if (e.note > 96) e.note = 0;
        // A second event for the same channel replaces the first one whole.
        events[static_cast<size_t>(channel)] = e;
    }
    return events;
}

}  // namespace soundkit
