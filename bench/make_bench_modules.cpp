// make-bench-modules: the ProTracker modules the whole-process comparisons
// play, busy.16ch.mod and busy.4ch.mod, written into a folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/busy_module.h"

namespace {
// 20 patterns of 7.68 seconds make 153.6 seconds.
constexpr int song_patterns = 20;  // 2 minutes 34 seconds, as long as a song

// The stream is tested once, after close, because buffered bytes may only reach the disk then. A
// failed open or write leaves the stream in a failed state too, so this one test covers all three
// steps.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make-bench-modules: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}
}  // namespace

int main(int argc, char** argv) {
    // Anything starting with a dash counts as an option, so --help lands here as well: it prints
    // to stdout and exits with 0, other misuse prints to stderr and exits with 2.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(
            "Usage: make-bench-modules DIR\n"
            "Writes busy.16ch.mod and busy.4ch.mod, the benchmark's ProTracker modules, into DIR.\n",
            argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const std::filesystem::path dir = argv[1];
    // If the first file fails, the second is not attempted.
    const bool ok = write_file(dir / "busy.16ch.mod", bench::busy_mod(16, song_patterns)) &&
                    write_file(dir / "busy.4ch.mod", bench::busy_mod(4, song_patterns));
    return ok ? 0 : 1;
}
