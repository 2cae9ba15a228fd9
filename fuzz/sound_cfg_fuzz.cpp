// SOUND.CFG read back and handed to the sound kit, on a PC with a Sound
// Blaster 16 and a Gravis Ultrasound at their usual places, as the program
// does after its dialog: whatever the 8 bytes say, the kit starts or refuses.
#include <array>

#include "driver/sound_setup.h"
#include "fuzz/fuzz_board.h"
#include "pc/dos/dos.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"

namespace {
pc::MachineSettings both_cards() {
    pc::MachineSettings settings;
    settings.sound_cards.sound_blaster = pc::SoundBlasterModel::sound_blaster_16;
    settings.sound_cards.ultrasound = true;
    return settings;
}

// The vectors of the sixteen hardware interrupts.
std::array<pc::FarPtr, 16> irq_vectors(pc::Machine& m) {
    std::array<pc::FarPtr, 16> vectors;
    for (int irq = 0; irq < 16; ++irq)
        vectors[irq] = m.dos().get_vector(static_cast<uint8_t>(irq < 8 ? 8 + irq : 0x68 + irq));
    return vectors;
}

// A kit that starts and is done, or one that refuses to start, leaves every
// interrupt vector and the interrupt controllers' masks as they were.
void start_from_file(pc::Machine& m) {
    const pc::FarPtr setup = m.program_data("fuzz setup", soundkit::setup_record::size_bytes);
    m.memory().fill(setup, 0, soundkit::setup_record::size_bytes);
    if (korvax::read_setup_file(m, setup) != 0) return;
    const auto vectors = irq_vectors(m);
    const uint8_t masks[2] = {m.inp(0x21), m.inp(0xA1)};
    if (soundkit::sound_kit_init(m, setup) == 0) soundkit::sound_kit_done(m);
    fuzz::check(irq_vectors(m) == vectors, "the kit left an interrupt vector changed");
    fuzz::check(m.inp(0x21) == masks[0] && m.inp(0xA1) == masks[1], "the kit left an interrupt masked otherwise");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board(both_cards());
    board.folder().put("SOUND.CFG", {data, size});
    board.after_input(board.run(start_from_file));
    return 0;
}
