// dsmf-play: a module played through its order list by the intro's loader
// and sound kit, to the sound output with a line of status and keys to steer
// it, or headless into a WAV file and a trace of its ticks, both written as
// the song plays. A ProTracker module is converted on the way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    "a FIFO or a /dev path such as /dev/stdout is written through (a WAV written\n"
    "through waits for its level in a file of no name in TMPDIR, else /tmp). Exit\n"
    "status: 0, 1 when the module cannot be played, 2 for bad arguments, 74 when an\n"
    "output cannot be written.\n";

constexpr int max_loops = 9999;

// Returns 2 for a mistake on the command line; failures during the run return 1.
int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

// A file of no name for the sound held back, in $TMPDIR (else /tmp), gone
// once closed; null where none can be made.
std::FILE* held_sound_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {  // a file system without unnamed files
        std::string name = folder + "/dsmf-play-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) ::close(fd);
    return file;
}

// The song into the files asked for, as it plays. At the default level the
// sound is raised on its way; where the WAV cannot be gone over once written
// (a pipe, /dev/stdout) it waits in a file of its own until its level is known.
class FileSink final : public korvax::module_render::Sink {
public:
    common::WaveWriter& wav;
    common::OutputWriter* trace_file = nullptr;
    std::optional<korvax::playback_level::Raise> raise;
    bool holding = false;  // the sound waits in `held` instead of going to the WAV
    std::FILE* held = nullptr;
    bool held_failed = false;

    explicit FileSink(common::WaveWriter& wave) : wav(wave) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override {
        if (held != nullptr) std::fclose(held);
    }

    void audio(std::span<const int16_t> samples) override {
        if (!wav.is_open()) return;
        if (raise) samples = raise->next(samples);
        if (!holding) {
            wav.write(samples);
        } else if (held == nullptr) {
            held_failed = true;
        } else if (!held_failed &&
                   std::fwrite(samples.data(), sizeof(int16_t), samples.size(), held) != samples.size()) {
            held_failed = true;
        }
    }
    void trace(std::string_view lines) override {
        if (trace_file != nullptr && trace_file->is_open()) trace_file->write(lines);
    }

    enum class Held { passed_on, not_held, lost };
    // The held sound into the WAV at its level: not_held (nothing passed on) where it could not be held
    // whole, lost where it could not be read back after part of it had gone.
    Held pass_on_held() {
        if (held == nullptr || held_failed || std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0) {
            return Held::not_held;
        }
        std::vector<int16_t> block(1 << 16);
        uint64_t at = 0;
        for (;;) {
            const size_t got = std::fread(block.data(), sizeof(int16_t), block.size(), held);
            if (got == 0) return std::ferror(held) == 0 ? Held::passed_on : at == 0 ? Held::not_held : Held::lost;
            const std::span<int16_t> samples(block.data(), got);
            raise->settle(samples, at);
            wav.write(samples);
            at += got;
        }
    }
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
        std::cerr << "dsmf-play: " << name
                  << ": neither a RIFF \"DSMF\" module nor a ProTracker module: " << converted.error << "\n";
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
    common::WaveWriter wave;
    common::OutputWriter trace_file;
    FileSink sink(wave);
    sink.trace_file = &trace_file;
    if (!wav.empty() && !wave.open(wav, options.rate_hz)) return cannot_write(wav, wave.error());
    if (!trace.empty() && !trace_file.open(trace, common::OutputWriter::Kind::recording)) {
        return cannot_write(trace, trace_file.error());
    }
    if (default_level && wave.is_open()) {
        sink.raise.emplace();
        // Nothing written through as it is (a pipe, /dev/stdout) can be gone over: it waits until its level is known.
        if (wave.through()) {
            sink.holding = true;
            sink.held = held_sound_file();
        }
    }
    options.trace = !trace.empty();
    const korvax::module_render::Played played = korvax::module_render::play(bytes, options, sink);
    if (!played.ok) {
        std::cerr << "dsmf-play: " << module << ": " << played.error << "\n";
        wave.discard();
        trace_file.discard();
        return 1;
    }
    const double seconds = static_cast<double>(played.frames) / options.rate_hz;
    std::cerr << "dsmf-play: " << module << ": " << seconds << " seconds"
              << (played.came_round ? "" : ", cut off: the song does not come round") << "\n";
    if (sink.raise && wave.through()) {
        const FileSink::Held held = sink.pass_on_held();
        if (held == FileSink::Held::lost) {
            wave.discard();
            return cannot_write(wav, "the sound kept aside until its level was known could not be read back");
        }
        if (held == FileSink::Held::not_held) {
            // With nowhere to hold it, the song plays again, raised as it comes to the level the first play found.
            FileSink again(wave);
            again.raise.emplace(sink.raise->peak());
            options.trace = false;
            if (!korvax::module_render::play(bytes, options, again).ok) {
                wave.discard();
                return cannot_write(wav, "the song did not play again");
            }
        }
    }
    if (wave.is_open()) {
        // Put right where the level was not known when it was written, in the partial, before it takes the file's name.
        std::string error;
        if (!wave.finish()) return cannot_write(wav, wave.error());
        if (sink.raise && !wave.through() &&
            !korvax::playback_level::settle_wave(wave.written_path(), *sink.raise, error)) {
            wave.discard();
            return cannot_write(wav, error);
        }
        if (!wave.close()) return cannot_write(wav, wave.error());
    }
    if (trace_file.is_open() && !trace_file.commit()) {
        return cannot_write(trace, trace_file.error() + trace_file.kept_note());
    }
    return 0;
}
