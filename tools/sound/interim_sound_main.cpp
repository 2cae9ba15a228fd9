// interim-sound: writes the interim music module and sound effect.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/sound/interim_sound.h"

namespace {
constexpr const char* usage =
    "Usage: interim-sound MODULE EFFECT\n"
    "Writes the interim music module (a 16-channel RIFF \"DSMF\" file) to MODULE\n"
    "and the interim space-bar effect (an 8-bit mono WAVE) to EFFECT; the build\n"
    "installs them as KORVAX.003 and KORVAX.005. Both are made by integer\n"
    "synthesis: every run writes the same bytes.\n"
    "\n"
    "  -h, --help  show this text and exit\n";

// Replaces an existing file. A failed open, write or close all leave the stream in a failed state,
// so one test at the end covers them.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "interim-sound: cannot write %s\n", path);
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A leading dash is refused so that a mistyped option does not become a file name. Help counts
    // only as the sole argument.
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fprintf(stderr, "interim-sound: needs two file names\n%s", usage);
        return 2;
    }
    // The effect is neither made nor written when the module fails; a module already written stays
    // if the effect fails.
    const bool ok =
        write_file(argv[1], tools::interim::module_bytes()) && write_file(argv[2], tools::interim::effect_bytes());
    return ok ? 0 : 1;
}
