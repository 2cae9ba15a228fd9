// dsmf-play: a module played through its order list by the intro's loader
// and sound kit, to the sound output with a line of status and keys to steer
// it, or headless into a WAV file and a trace of its ticks, both written as
// the song plays. A ProTracker module is converted on the way.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_file.h"
#include "common/output_writer.h"
#include "common/version.h"
#include "common/wave_writer.h"
#include "tools/live_play.h"
#include "tools/mod_convert.h"
#include "tools/module_render.h"
#include "tools/playback_level.h"

namespace {
constexpr std::string_view help_text =
    "Usage: dsmf-play [--wav OUT.wav] [--trace FILE] [--volume N] [--loop N] MODULE\n"
    "Plays a RIFF \"DSMF\" module (or a ProTracker module, converted as mod2dsmf does)\n"
    "through its order list until the song comes round, through the intro's module\n"
    "loader and sound kit (as a Sound Blaster 16 at 44100 Hz).\n"
    "\n"
    "Without --wav or --trace it plays to the sound output; on a terminal it shows\n"
    "the time, the order entry and row, speed and tempo and the channels that sound,\n"
    "and takes keys: space pauses, left and right go to the order entry before or\n"
    "after, + and - change the volume by 1 dB, q ends.\n"
    "\n"
    "  --wav OUT.wav   write the music instead: 44100 Hz, stereo, 16-bit\n"
    "  --trace FILE    write one line per tick and channel: order row tick channel\n"
    "                  instrument period volume balance\n"
    "  --volume N      the kit's music master volume, 0-255, played as the kit makes it\n"
    "                  (the intro plays at 64); by default as loud as openmpt123 and\n"
    "                  xmp play a module, never clipped\n"
    "  --loop N        play the song N more times once it comes round (default 0),\n"
    "                  or for ever with --loop forever\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Each output is written as OUT.partial and put in place when complete; a device,\n"
    "a FIFO or a /dev path such as /dev/stdout is written through. Exit status: 0, 1\n"
    "when the module cannot be played, 2 for bad arguments, 74 when an output cannot\n"
    "be written.\n";

constexpr int max_loops = 9999;

int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

// The song into the files asked for, as it plays.
class FileSink final : public korvax::module_render::Sink {
public:
    common::WaveWriter wav;
    common::OutputWriter trace_file;
    int peak = 0;
    std::optional<double> gain;  // raised as written, when the level was found beforehand
    std::vector<int16_t> raised;

    void audio(std::span<const int16_t> samples) override {
        if (!wav.is_open()) return;
        if (gain) {
            raised.assign(samples.begin(), samples.end());
            korvax::playback_level::scale_samples(raised, *gain);
            samples = raised;
        }
        wav.write(samples);
        for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    void trace(std::string_view lines) override {
        if (trace_file.is_open()) trace_file.write(lines);
    }
};

// A song played only for its loudest sample.
class PeakSink final : public korvax::module_render::Sink {
public:
    int peak = 0;
    void audio(std::span<const int16_t> samples) override {
        for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    void trace(std::string_view) override {}
};

constexpr int status_output_failed = 74;  // sysexits' EX_IOERR

int cannot_write(const std::string& path, const std::string& why) {
    std::cerr << "dsmf-play: cannot write " << path << ": " << why << "\n";
    return status_output_failed;
}

bool is_riff(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "RIFF";
}

// A RIFF file goes to the loader as it is, which judges it; anything else is
// taken for a ProTracker module, converted as mod2dsmf converts it by default.
bool module_of(const std::string& name, std::vector<uint8_t>& bytes) {
    if (is_riff(bytes)) return true;
    const korvax::mod_convert::Result converted = korvax::mod_convert::convert(bytes, {});
    if (!converted.ok) {
        std::cerr << "dsmf-play: " << name << ": neither a RIFF \"DSMF\" module nor a ProTracker module: "
                  << converted.error << "\n";
        return false;
    }
    for (const std::string& change : converted.changes) std::cerr << "dsmf-play: " << name << ": " << change << "\n";
    bytes = converted.module;
    return true;
}

int play_live(const std::vector<uint8_t>& bytes, const std::string& name, korvax::module_render::Options render,
              bool default_level) {
    korvax::live_play::Options options;
    options.render = render;
    options.name = name;
    if (default_level) {
        options.render.music_volume = korvax::playback_level::headroom_master;
        options.gain = korvax::playback_level::default_gain;
    }
    if (render.loops < 0) options.render.max_seconds = 0;
    const korvax::live_play::Outcome outcome = korvax::live_play::play(bytes, options);
    if (!outcome.ok) {
        std::cerr << "dsmf-play: " << name << ": " << outcome.error << "\n";
        return outcome.no_output ? 69 : 1;
    }
    if (::isatty(STDERR_FILENO) == 0) {
        std::cerr << "dsmf-play: " << name << ": played " << outcome.seconds << " seconds"
                  << (outcome.quit || outcome.signal_number != 0 ? ", ended early" : "") << "\n";
    }
    if (outcome.signal_number != 0) return 128 + outcome.signal_number;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    korvax::module_render::Options options;
    bool default_level = true;
    std::string wav;
    std::string trace;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help_text;
            return 0;
        }
        if (arg == "--version") return common::print_version("dsmf-play");
        if (arg == "--wav" || arg == "--trace" || arg == "--volume" || arg == "--loop") {
            if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--wav") wav = value;
            if (arg == "--trace") trace = value;
            if (arg == "--volume") {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < 0 || n > 255) return usage_error("--volume takes 0 to 255");
                options.music_volume = static_cast<uint8_t>(n);
                default_level = false;
            }
            if (arg == "--loop") {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value == "forever") {
                    options.loops = -1;
                } else if (value.empty() || *end != '\0' || n < 0 || n > max_loops) {
                    return usage_error("--loop takes 0 to " + std::to_string(max_loops) + ", or forever");
                } else {
                    options.loops = static_cast<int>(n);
                }
            }
            continue;
        }
        if (arg.starts_with("-") && arg.size() > 1) return usage_error("unknown option " + std::string(arg));
        if (!module.empty()) return usage_error("give one module");
        module = arg;
    }
    if (module.empty()) return usage_error("give a module to play");

    std::string read_error;
    std::optional<std::vector<uint8_t>> read = common::read_input_file(module, read_error);
    if (!read) {
        std::cerr << "dsmf-play: cannot read " << module << ": " << read_error << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes = std::move(*read);
    if (!module_of(module, bytes)) return 1;
    if (wav.empty() && trace.empty()) return play_live(bytes, module, options, default_level);
    if (options.loops < 0) return usage_error("--loop forever plays only to the sound output");
    if (default_level) options.music_volume = korvax::playback_level::headroom_master;
    common::set_output_program_name("dsmf-play");
    common::remove_partials_on_signals();
    FileSink sink;
    if (!wav.empty() && !sink.wav.open(wav, options.rate_hz)) return cannot_write(wav, sink.wav.error());
    if (!trace.empty() && !sink.trace_file.open(trace, common::OutputWriter::Kind::recording)) {
        return cannot_write(trace, sink.trace_file.error());
    }
    // A WAV written through as it is (a pipe, /dev/stdout) cannot be gone back over: its level is found first.
    if (default_level && sink.wav.is_open() && sink.wav.through()) {
        PeakSink peak;
        korvax::module_render::Options measure = options;
        measure.trace = false;
        if (korvax::module_render::play(bytes, measure, peak).ok) {
            sink.gain = korvax::playback_level::peak_limited_gain(korvax::playback_level::default_gain, peak.peak);
        }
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
    if (sink.wav.is_open()) {
        // The level is known only once the whole song has played: the frames are raised in place, in the
        // partial, before it takes the file's name.
        std::string error;
        const double gain = korvax::playback_level::peak_limited_gain(korvax::playback_level::default_gain, sink.peak);
        if (!sink.wav.finish()) return cannot_write(wav, sink.wav.error());
        if (default_level && !sink.gain &&
            !korvax::playback_level::scale_wave(sink.wav.written_path(), gain, error)) {
            sink.wav.discard();
            return cannot_write(wav, error);
        }
        if (!sink.wav.close()) return cannot_write(wav, sink.wav.error());
    }
    if (sink.trace_file.is_open() && !sink.trace_file.commit()) {
        return cannot_write(trace, sink.trace_file.error() + sink.trace_file.kept_note());
    }
    return 0;
}
