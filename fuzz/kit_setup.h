#pragma once

#include "fuzz/fuzz_board.h"
#include "pc/pc.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"

namespace fuzz {

// The sound kit started with no card, as the loaders meet it when the user
// chose no sound: it keeps the program's own copy of every sample.
inline void start_quiet_kit(Board& board) {
    pc::Machine& m = board.machine();
    const pc::FarPtr setup = m.program_data("fuzz setup", soundkit::setup_record::size_bytes);
    check(soundkit::sound_kit_init(m, setup) == 0, "the kit did not start without a card");
    board.settle();
}

}  // namespace fuzz
