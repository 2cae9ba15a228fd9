// make-music: writes the intro's music module and space-bar effect.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/output_writer.h"
#include "tools/music/music.h"

namespace {
// Goes to stdout when asked for and to stderr after a complaint, so it ends with its own newline.
constexpr const char* usage =
    "Usage: make-music DIR\n"
    "Writes the intro's music, KORVAX.003 (a 16-channel RIFF \"DSMF\" module), and\n"
    "its space-bar effect, KORVAX.005 (an 8-bit mono 22050 Hz WAVE), into DIR.\n"
    "Every instrument is synthesised and every note composed in code: each run\n"
    "writes the same bytes.\n"
    "\n"
    "  -h, --help  show this text and exit\n";

// Reports a failure itself, with path and reason, so that main needs only the result to choose its
// exit status.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (common::write_output_file(path, bytes, error)) return true;
    std::fprintf(stderr, "make-music: cannot write %s: %s\n", path.string().c_str(), error.c_str());
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A leading dash always counts as an option: a folder called "-out" has to be given as
    // "./-out".
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "make-music: needs the folder to write into\n%s", usage);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        // The && stops at the first failure: without the module, the effect is not even
        // synthesised.
        const bool ok = write_file(dir / "KORVAX.003", tools::music::module_bytes()) &&
                        write_file(dir / "KORVAX.005", tools::music::effect_bytes());
        return ok ? 0 : 74;  // sysexits' EX_IOERR
    } catch (const std::exception& e) {
        // Composing can throw, for one when the module outgrows its slots or its far memory
        // budget; KORVAX.003 is then not yet touched, as its bytes are made before write_file
        // runs.
        std::fprintf(stderr, "make-music: %s\n", e.what());
        return 1;
    }
}
