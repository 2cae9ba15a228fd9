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

// Decoding writes the 64000 pixels asked for and not a byte past them.
void read_coded(pc::Machine& m) {
    constexpr uint16_t guard_bytes = 256;
    korvax::Picture picture(m, "KORVAX.002");
    if (picture.status() != korvax::ErrorCode::none ||
        picture.load(korvax::Picture::load_coded) != korvax::ErrorCode::none) {
        return;
    }
    const pc::FarPtr screen = pc::crt_farmalloc(m, korvax::Picture::pixel_count + guard_bytes);
    if (screen.is_null()) return;
    const pc::FarPtr guard = screen + korvax::Picture::pixel_count;
    m.memory().fill(guard, 0xA5, guard_bytes);
    picture.decode(screen, korvax::Picture::pixel_count);
    for (uint16_t i = 0; i < guard_bytes; ++i) {
        fuzz::check(m.memory().read8(guard + i) == 0xA5, "decoding wrote past the pixels it was asked for");
    }
    pc::crt_farfree(m, screen);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Board board;
    board.folder().put("KORVAX.002", {data, size});
    board.after_input(board.run(size % 2 == 0 ? read_decoded : read_coded), true);
    return 0;
}
