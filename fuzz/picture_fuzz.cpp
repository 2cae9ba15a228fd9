// A PCX picture through the program's reader: an input of even size loaded
// decoded, one of odd size loaded coded and then decoded into a buffer of its own.
#include "crt/crt.h"
#include "fuzz/fuzz_board.h"
#include "picture/picture.h"

namespace {
void read_decoded(pc::Machine& m) {
    korvax::Picture picture(m, "KORVAX.002");
    if (picture.status() == korvax::ErrorCode::none) picture.load(korvax::Picture::load_decoded);
}

void read_coded(pc::Machine& m) {
    korvax::Picture picture(m, "KORVAX.002");
    if (picture.status() != korvax::ErrorCode::none ||
        picture.load(korvax::Picture::load_coded) != korvax::ErrorCode::none) {
        return;
    }
    const pc::FarPtr screen = pc::crt_farmalloc(m, korvax::Picture::pixel_count);
    if (screen.is_null()) return;
    picture.decode(screen, korvax::Picture::pixel_count);
    pc::crt_farfree(m, screen);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    board.folder().put("KORVAX.002", {data, size});
    board.after_input(board.run(size % 2 == 0 ? read_decoded : read_coded), true);
    return 0;
}
