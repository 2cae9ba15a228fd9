// A Wavefront OBJ mesh through the object converter; an object it makes must
// be one the program's reader takes, and be written whole through the
// common writer.
#include <string_view>

#include "fuzz/fuzz_board.h"
#include "fuzz/written_output.h"
#include "tools/object/obj_convert.h"
#include "vector/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tools::Conversion conversion = tools::convert_obj(text, "fuzz.obj", {});
    if (conversion.object_text.empty()) return 0;
    static fuzz::Board board;
    const std::string& object = conversion.object_text;
    fuzz::check_written_output(board.folder(), {reinterpret_cast<const uint8_t*>(object.data()), object.size()});
    board.folder().put("KORVAX.001", {reinterpret_cast<const uint8_t*>(object.data()), object.size()});
    const bool returned = board.run([](pc::Machine& m) {
        korvax::load_object(m, "KORVAX.001");
        korvax::release_object(m);
    });
    fuzz::check(returned, "the program's reader refused a converted object");
    board.after_input(returned);
    return 0;
}
