#include "host/capture/png_file.h"

namespace host {

// The page keeps frames in the page itself: there is no file system to save pictures to.
bool write_png(const std::filesystem::path&, const pc::Frame&, std::string& error) {
    error = "the page saves no pictures";
    return false;
}

bool encode_png_fast(const pc::Frame&, std::vector<uint8_t>&, std::string& error) {
    error = "the page saves no pictures";
    return false;
}

}  // namespace host
