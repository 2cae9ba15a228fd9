// A PNG through png2pcx's reader.
#include "fuzz/fuzz_board.h"
#include "png_file.h"
#include "rgb_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Folder folder;
    static const std::string path = (folder.path() / "in.png").string();
    folder.put("in.png", {data, size});
    // The 1 by 1 size is only a starting value. The dimensions are checked only when read_png
    // reports success; a refused file passes.
    picture_tools::RgbImage image(1, 1);
    std::string error;
    if (picture_tools::read_png(path, image, error))
        fuzz::check(image.width() > 0 && image.height() > 0, "an empty picture");
    return 0;
}
