// dsmf-play: a module played once through its order list by the intro's
// loader and sound kit, headless, into a WAV file and a trace of its ticks,
// both written as the song plays.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/wave_writer.h"
#include "tools/module_render.h"

namespace {
constexpr std::string_view help_text =
    "Usage: dsmf-play [--wav OUT.wav] [--trace FILE] [--volume N] MODULE\n"
    "Plays a RIFF \"DSMF\" module once through its order list, headless, through the\n"
    "intro's module loader and sound kit (as a Sound Blaster 16 at 44100 Hz).\n"
    "\n"
    "  --wav OUT.wav   write the music: 44100 Hz, stereo, 16-bit\n"
    "  --trace FILE    write one line per tick and channel: order row tick channel\n"
    "                  instrument period volume balance\n"
    "  --volume N      the kit's music master volume, 0-255 (default 255; the intro plays at 64)\n"
    "  --help          this text\n"
    "\n"
    "Without --wav or --trace it only says how long the module plays.\n";

// Returns 2 for a mistake on the command line; failures during the run return 1.
int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

// An output written beside its place under a name of its own and put in
// place only when the run succeeds: a failed run leaves the file that was
// there before as it was.
class PendingFile {
public:
    // Only remembers the name. Nothing touches the disk before create(), so main can make one for
    // an output that was not asked for.
    explicit PendingFile(std::filesystem::path target) : target_(std::move(target)) {}
    // path_ is set only between a successful create() and a successful commit(), so this removes
    // just a file that was never put in place.
    ~PendingFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // A copy would hold the same path_, and the first of the two destroyed would delete the
    // other's file.
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the file; false when the folder cannot hold it.
    bool create() {
        // mkstemp overwrites the six X's in place, so it needs a writable string. Keeping the file
        // in the target's folder lets commit() rename it without crossing file systems.
        std::string pattern = target_.string() + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        // The mask can only be read by setting it, so it is set to 0 and put back at once. mkstemp
        // creates the file for its owner alone; with a mask of 022 the mode becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);  // as a file made with fopen would be
        ::close(fd);
        path_ = pattern;
        return true;
    }
    const std::filesystem::path& path() const { return path_; }
    // Replaces a file already at the target. Call it once the writer has closed the file, so that
    // buffered data is in it. If the rename fails, path_ stays set and the destructor removes the
    // file.
    bool commit() {
        if (std::rename(path_.c_str(), target_.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
};

// The song into the files asked for, as it plays.
class FileSink final : public korvax::module_render::Sink {
public:
    common::WaveWriter wav;
    std::FILE* trace_file = nullptr;
    // Stays set after the first short write: later lines are dropped while the song plays on, and
    // close_trace() reports the failure.
    bool trace_failed = false;

    // Covers the early returns from main; close_trace() clears the pointer, so the file is not
    // closed twice.
    ~FileSink() override {
        if (trace_file != nullptr) std::fclose(trace_file);
    }
    void audio(std::span<const int16_t> samples) override {
        if (wav.is_open()) wav.write(samples);
    }
    void trace(std::string_view lines) override {
        if (trace_file != nullptr && !trace_failed) {
            trace_failed = std::fwrite(lines.data(), 1, lines.size(), trace_file) != lines.size();
        }
    }
    // fclose writes out what is still buffered, so a full disk may show only here. That is why its
    // result counts as well as the earlier writes.
    bool close_trace() {
        if (trace_file == nullptr) return !trace_failed;
        const bool closed = std::fclose(trace_file) == 0;
        trace_file = nullptr;
        return closed && !trace_failed;
    }
};

int cannot_write(const std::string& path) {
    std::cerr << "dsmf-play: cannot write " << path << "\n";
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    korvax::module_render::Options options;
    std::string wav;
    std::string trace;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help_text;
            return 0;
        }
        if (arg == "--wav" || arg == "--trace" || arg == "--volume") {
            if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
            // The next argument is taken as it stands, even with a leading dash, so --volume -1
            // reaches the range check below.
            const std::string value = argv[++i];
            if (arg == "--wav") wav = value;
            if (arg == "--trace") trace = value;
            if (arg == "--volume") {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                // strtol stops at the first character it cannot use: "64x" leaves end at the x and
                // is refused. An empty value would leave end at the terminator and read as 0, so
                // it is tested separately. Numbers too large for a long come back as its limits,
                // outside 0 to 255.
                if (value.empty() || *end != '\0' || n < 0 || n > 255) return usage_error("--volume takes 0 to 255");
                options.music_volume = static_cast<uint8_t>(n);
            }
            continue;
        }
        // A lone dash passes and is taken as the module's file name.
        if (arg.starts_with("-") && arg.size() > 1) return usage_error("unknown option " + std::string(arg));
        if (!module.empty()) return usage_error("give one module");
        module = arg;
    }
    if (module.empty()) return usage_error("give a module to play");

    // The module is read before any output is created, so a wrong name leaves no temporary files
    // behind.
    std::ifstream in(module, std::ios::binary);
    if (!in) {
        std::cerr << "dsmf-play: cannot open " << module << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The sink is declared after both pending files and so destroyed before them: on an early
    // return its files are closed first, then the temporary ones are deleted.
    PendingFile wav_file(wav);
    PendingFile trace_file(trace);
    FileSink sink;
    if (!wav.empty() && !(wav_file.create() && sink.wav.open(wav_file.path(), options.rate_hz))) {
        return cannot_write(wav);
    }
    if (!trace.empty()) {
        if (trace_file.create()) sink.trace_file = std::fopen(trace_file.path().c_str(), "w");
        // A failed create() leaves the pointer null, so this one test covers both steps.
        if (sink.trace_file == nullptr) return cannot_write(trace);
    }
    options.trace = !trace.empty();
    const korvax::module_render::Played played = korvax::module_render::play(bytes, options, sink);
    if (!played.ok) {
        std::cerr << "dsmf-play: " << module << ": " << played.error << "\n";
        return 1;
    }
    const double seconds = static_cast<double>(played.frames) / options.rate_hz;
    // A song that is cut off is only reported: its files are still put in place and the run
    // returns 0.
    std::cerr << "dsmf-play: " << module << ": " << seconds << " seconds"
              << (played.came_round ? "" : ", cut off: the song does not come round") << "\n";
    if (sink.wav.is_open() && !(sink.wav.close() && wav_file.commit())) return cannot_write(wav);
    if (!trace.empty() && !(sink.close_trace() && trace_file.commit())) return cannot_write(trace);
    return 0;
}
