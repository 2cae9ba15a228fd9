// dsmf-play: a module played once through its order list by the intro's
// loader and sound kit, headless, into a WAV file and a trace of its ticks,
// both written as the song plays.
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

#include "common/output_writer.h"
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
    "Without --wav or --trace it only says how long the module plays. Each output is\n"
    "written as OUT.partial and put in place when complete; a device, FIFO or /dev path\n"
    "such as /dev/stdout is written through. Exit status: 0, 1 when the module cannot\n"
    "be played, 2 for bad arguments, 74 when an output cannot be written.\n";

int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

// The song into the files asked for, as it plays.
class FileSink final : public korvax::module_render::Sink {
public:
    common::WaveWriter wav;
    common::OutputWriter trace_file;

    void audio(std::span<const int16_t> samples) override {
        if (wav.is_open()) wav.write(samples);
    }
    void trace(std::string_view lines) override {
        if (trace_file.is_open()) trace_file.write(lines);
    }
};

constexpr int status_output_failed = 74;  // sysexits' EX_IOERR

int cannot_write(const std::string& path, const std::string& why) {
    std::cerr << "dsmf-play: cannot write " << path << ": " << why << "\n";
    return status_output_failed;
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
            const std::string value = argv[++i];
            if (arg == "--wav") wav = value;
            if (arg == "--trace") trace = value;
            if (arg == "--volume") {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < 0 || n > 255) return usage_error("--volume takes 0 to 255");
                options.music_volume = static_cast<uint8_t>(n);
            }
            continue;
        }
        if (arg.starts_with("-") && arg.size() > 1) return usage_error("unknown option " + std::string(arg));
        if (!module.empty()) return usage_error("give one module");
        module = arg;
    }
    if (module.empty()) return usage_error("give a module to play");

    std::ifstream in(module, std::ios::binary);
    if (!in) {
        std::cerr << "dsmf-play: cannot open " << module << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    common::set_output_program_name("dsmf-play");
    common::remove_partials_on_signals();
    FileSink sink;
    if (!wav.empty() && !sink.wav.open(wav, options.rate_hz)) return cannot_write(wav, sink.wav.error());
    if (!trace.empty() && !sink.trace_file.open(trace, common::OutputWriter::Kind::recording)) {
        return cannot_write(trace, sink.trace_file.error());
    }
    options.trace = !trace.empty();
    const korvax::module_render::Played played = korvax::module_render::play(bytes, options, sink);
    if (!played.ok) {
        std::cerr << "dsmf-play: " << module << ": " << played.error << "\n";
        sink.wav.discard();
        sink.trace_file.discard();
        return 1;
    }
    const double seconds = static_cast<double>(played.frames) / options.rate_hz;
    std::cerr << "dsmf-play: " << module << ": " << seconds << " seconds"
              << (played.came_round ? "" : ", cut off: the song does not come round") << "\n";
    if (sink.wav.is_open() && !sink.wav.close()) return cannot_write(wav, sink.wav.error());
    if (sink.trace_file.is_open() && !sink.trace_file.commit()) {
        return cannot_write(trace, sink.trace_file.error() + sink.trace_file.kept_note());
    }
    return 0;
}
