#pragma once

#include "fuzz/fuzz_board.h"
#include "pc/pc.h"
#include "soundkit/kit.h"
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

// After an input whose step returned and released what it loaded: the kit
// holds no sample of it, then the board's own checks (Board::after_input).
inline bool after_kit_input(Board& board, bool returned) {
    if (returned) check(board.machine().library<soundkit::Kit>().samples_held() == 0, "the kit still holds a sample");
    return board.after_input(returned, true);
}

// A PC with a Gravis Ultrasound at 240h, IRQ 11, DMA 3, and the kit started
// on it: every sample goes into the card's own memory.
inline pc::MachineSettings with_ultrasound() {
    pc::MachineSettings settings;
    settings.sound_cards.sound_blaster = pc::SoundBlasterModel::none;
    settings.sound_cards.ultrasound = true;
    return settings;
}

inline void start_ultrasound_kit(Board& board) {
    pc::Machine& m = board.machine();
    namespace sr = soundkit::setup_record;
    const pc::FarPtr setup = m.program_data("fuzz setup", sr::size_bytes);
    m.memory().write8(setup + sr::card_type, soundkit::card_type::ultrasound);
    m.memory().write16(setup + sr::io_port, 0x240);
    m.memory().write8(setup + sr::irq, 11);
    m.memory().write8(setup + sr::dma_channel, 3);
    m.memory().write16(setup + sr::mix_rate, 44100);
    check(soundkit::sound_kit_init(m, setup) == 0, "the kit did not start on the Ultrasound");
    board.settle();
}

}  // namespace fuzz
