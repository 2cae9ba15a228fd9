// SOUND.CFG read back and handed to the sound kit, on a PC with a Sound
// Blaster 16 and a Gravis Ultrasound at their usual places, as the program
// does after its dialog: whatever the 8 bytes say, the kit starts or refuses.
#include "driver/sound_setup.h"
#include "fuzz/fuzz_board.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"

namespace {
pc::MachineSettings both_cards() {
    pc::MachineSettings settings;
    settings.sound_cards.sound_blaster = pc::SoundBlasterModel::sound_blaster_16;
    settings.sound_cards.ultrasound = true;
    return settings;
}

void start_from_file(pc::Machine& m) {
    const pc::FarPtr setup = m.program_data("fuzz setup", soundkit::setup_record::size_bytes);
    m.memory().fill(setup, 0, soundkit::setup_record::size_bytes);
    if (korvax::read_setup_file(m, setup) != 0) return;
    if (soundkit::sound_kit_init(m, setup) == 0) soundkit::sound_kit_done(m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board(both_cards());
    board.folder().put("SOUND.CFG", {data, size});
    board.after_input(board.run(start_from_file));
    return 0;
}
