#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "soundkit/card_driver.h"

namespace pc {
class Machine;
}

// The sound kit's operations as the program calls them. Each one shields
// itself from interrupts while it works and returns 0 for success.
namespace soundkit {

// Starts the kit with the card the 8-byte setup record names. Refused when
// the kit is running already or the card cannot be driven.
int sound_kit_init(pc::Machine& m, pc::FarPtr setup_record);
// Silences the card and removes the kit's interrupt handlers; refused when not started.
int sound_kit_done(pc::Machine& m);

// Takes a SampleRecord with `sample_data` and `length` set: decodes its data
// in place (delta coding, then unsigned to signed) and hands it to the card.
// Refused before the kit is started and when the card has no room.
int sound_kit_upload_sample(pc::Machine& m, pc::FarPtr sample);
// 0 while not started, 1 when the kit plays from the program's copy of the
// data, 2 when it keeps its own (card memory, or no sound).
uint16_t sound_kit_memory_type(pc::Machine& m);
// Releases whatever the kit holds for the sample; harmless for a sample it does not hold.
int sound_kit_free_sample(pc::Machine& m, pc::FarPtr sample);

}  // namespace soundkit
