#include "pc/core/program_image.h"

#include <vector>

namespace pc::program_image {

namespace {
// A function's static, so that globals of any file may be kept during static initialisation.
std::vector<std::function<void()>>& restores() {
    static std::vector<std::function<void()>> kept;
    return kept;
}
}  // namespace

void keep(std::function<void()> restore) { restores().push_back(std::move(restore)); }

void load() {
    for (const auto& restore : restores()) restore();
}

}  // namespace pc::program_image
