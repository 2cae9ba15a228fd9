// dsmf-play: a module played once through its order list by the intro's
// loader and sound kit, headless, into a WAV file and a trace of its ticks.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/wave_file.h"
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

int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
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
    options.trace = !trace.empty();
    const korvax::module_render::Result result = korvax::module_render::render(bytes, options);
    if (!result.ok) {
        std::cerr << "dsmf-play: " << module << ": " << result.error << "\n";
        return 1;
    }
    const double seconds = static_cast<double>(result.audio.size()) / 2 / options.rate_hz;
    std::cerr << "dsmf-play: " << module << ": " << seconds << " seconds"
              << (result.came_round ? "" : ", cut off: the song does not come round") << "\n";
    if (!wav.empty()) {
        std::vector<uint8_t> data(result.audio.size() * 2);
        for (size_t i = 0; i < result.audio.size(); ++i) {
            data[2 * i] = static_cast<uint8_t>(result.audio[i]);
            data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(result.audio[i]) >> 8);
        }
        if (!write_file(wav, common::wave_file(options.rate_hz, 2, 16, data))) {
            std::cerr << "dsmf-play: cannot write " << wav << "\n";
            return 1;
        }
    }
    if (!trace.empty() && !write_file(trace, std::vector<uint8_t>(result.trace.begin(), result.trace.end()))) {
        std::cerr << "dsmf-play: cannot write " << trace << "\n";
        return 1;
    }
    return 0;
}
