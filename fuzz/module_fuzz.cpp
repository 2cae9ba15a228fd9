// The music module (RIFF "DSMF") through the program's loader.
#include "fuzz/kit_setup.h"
#include "sound/module_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    static bool kit_ready = false;
    if (!kit_ready) fuzz::start_quiet_kit(board);
    board.folder().put("KORVAX.003", {data, size});
    // Unlike a converted module, raw input may be refused: an exit gives false here, which skips
    // the leak checks and makes the next input start the kit again.
    const bool returned = board.run([](pc::Machine& m) {
        const pc::FarPtr module = korvax::load_module(m, "KORVAX.003", 0);
        korvax::free_module(m, module);
    });
    kit_ready = fuzz::after_kit_input(board, returned);
    return 0;
}
