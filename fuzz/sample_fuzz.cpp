// The sound effect (RIFF WAVE) through the program's loader.
#include "fuzz/kit_setup.h"
#include "sound/module_loader.h"
#include "sound/sample_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    static bool kit_ready = false;
    if (!kit_ready) fuzz::start_quiet_kit(board);
    board.folder().put("KORVAX.005", {data, size});
    const bool returned = board.run([](pc::Machine& m) {
        const pc::FarPtr sample = korvax::load_sample(m, "KORVAX.005", 0);
        korvax::free_sample(m, sample);
    });
    // After a normal return the kit must hold no sample and the heap must be back at its settled
    // count; after an exit this is false and the kit is started anew.
    kit_ready = fuzz::after_kit_input(board, returned);
    return 0;
}
