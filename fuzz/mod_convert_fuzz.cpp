// A ProTracker module through mod2dsmf's converter; what it makes must be a
// module the program's loader takes, and be written whole through the
// common writer, over the file that was there, with nothing left beside it.
#include <span>

#include "fuzz/kit_setup.h"
#include "fuzz/written_output.h"
#include "sound/module_loader.h"
#include "tools/mod_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto result = korvax::mod_convert::convert(std::span<const uint8_t>(data, size), {});
    if (!result.ok) return 0;
    fuzz::check(!result.module.empty(), "a conversion gave no module");
    static fuzz::Board board;
    static bool kit_ready = false;
    if (!kit_ready) fuzz::start_quiet_kit(board);
    fuzz::check_written_output(board.folder(), result.module);
    board.folder().put("KORVAX.003", result.module);
    bool loaded = false;
    const bool returned = board.run([&loaded](pc::Machine& m) {
        const pc::FarPtr module = korvax::load_module(m, "KORVAX.003", 0);
        loaded = !module.is_null();
        korvax::free_module(m, module);
    });
    fuzz::check(loaded, "the program's loader refused a converted module");
    kit_ready = fuzz::after_kit_input(board, returned);
    return 0;
}
