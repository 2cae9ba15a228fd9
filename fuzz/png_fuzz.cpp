// A PNG through png2pcx's reader; a small picture it reads is written again
// through png2pcx's PNG writer (its --preview's path), over the file that
// was there, and reads back the same.
#include "fuzz/fuzz_board.h"
#include "png_file.h"
#include "rgb_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Folder folder;
    static const std::string path = (folder.path() / "in.png").string();
    static const std::string written = (folder.path() / "out.png").string();
    folder.put("in.png", {data, size});
    picture_tools::RgbImage image(1, 1);
    std::string error;
    if (!picture_tools::read_png(path, image, error)) return 0;
    fuzz::check(image.width() > 0 && image.height() > 0, "an empty picture");
    if (static_cast<int64_t>(image.width()) * image.height() > 64 * 64) return 0;
    if (!picture_tools::write_png(written, image, error)) fuzz::broken("the preview's writer failed: " + error);
    picture_tools::RgbImage again(1, 1);
    fuzz::check(picture_tools::read_png(written, again, error), "a written picture does not read back");
    fuzz::check(again.width() == image.width() && again.height() == image.height() &&
                    again.to_rgb8() == image.to_rgb8(),
                "a written picture reads back otherwise");
    fuzz::check(!std::filesystem::exists(written + ".partial"), "a partial was left behind");
    return 0;
}
