// The object file KORVAX.001 through the program's reader.
#include "fuzz/fuzz_board.h"
#include "vector/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    board.folder().put("KORVAX.001", {data, size});
    const bool returned = board.run([](pc::Machine& m) {
        korvax::load_object(m, "KORVAX.001");
        korvax::release_object(m);
    });
    // Without keep the program is ended even after a normal return, so no input sees what an
    // earlier one left behind.
    board.after_input(returned);
    return 0;
}
