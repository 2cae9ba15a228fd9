// dsmf-play: a module played through its order list by the intro's loader
// and sound kit, to the sound output with a line of status and keys to steer
// it, or headless into a WAV file and a trace of its ticks, both written as
// the song plays. A ProTracker module is converted on the way.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    "  --help          this text\n";

constexpr int max_loops = 9999;

int usage_error(const std::string& message) {
    std::cerr << "dsmf-play: " << message << "\n(dsmf-play --help shows the usage)\n";
    return 2;
}

// An output written beside its place under a name of its own and put in
// place only when the run succeeds: a failed run leaves the file that was
// there before as it was.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path target) : target_(std::move(target)) {}
    ~PendingFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the file; false when the folder cannot hold it.
    bool create() {
        std::string pattern = target_.string() + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);  // as a file made with fopen would be
        ::close(fd);
        path_ = pattern;
        return true;
    }
    const std::filesystem::path& path() const { return path_; }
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
    bool trace_failed = false;
    int peak = 0;

    ~FileSink() override {
        if (trace_file != nullptr) std::fclose(trace_file);
    }
    void audio(std::span<const int16_t> samples) override {
        if (!wav.is_open()) return;
        wav.write(samples);
        for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    void trace(std::string_view lines) override {
        if (trace_file != nullptr && !trace_failed) {
            trace_failed = std::fwrite(lines.data(), 1, lines.size(), trace_file) != lines.size();
        }
    }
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

    std::ifstream in(module, std::ios::binary);
    if (!in) {
        std::cerr << "dsmf-play: cannot open " << module << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!module_of(module, bytes)) return 1;
    if (wav.empty() && trace.empty()) return play_live(bytes, module, options, default_level);
    if (options.loops < 0) return usage_error("--loop forever plays only to the sound output");
    if (default_level) options.music_volume = korvax::playback_level::headroom_master;
    PendingFile wav_file(wav);
    PendingFile trace_file(trace);
    FileSink sink;
    if (!wav.empty() && !(wav_file.create() && sink.wav.open(wav_file.path(), options.rate_hz))) {
        return cannot_write(wav);
    }
    if (!trace.empty()) {
        if (trace_file.create()) sink.trace_file = std::fopen(trace_file.path().c_str(), "w");
        if (sink.trace_file == nullptr) return cannot_write(trace);
    }
    options.trace = !trace.empty();
    const korvax::module_render::Played played = korvax::module_render::play(bytes, options, sink);
    if (!played.ok) {
        std::cerr << "dsmf-play: " << module << ": " << played.error << "\n";
        return 1;
    }
    const double seconds = static_cast<double>(played.frames) / options.rate_hz;
    std::cerr << "dsmf-play: " << module << ": " << seconds << " seconds"
              << (played.came_round ? "" : ", cut off: the song does not come round") << "\n";
    if (sink.wav.is_open()) {
        // The level is known only once the whole song has played: the frames are raised in place.
        std::string error;
        const double gain = korvax::playback_level::peak_limited_gain(korvax::playback_level::default_gain, sink.peak);
        if (!sink.wav.close()) return cannot_write(wav);
        if (default_level && !korvax::playback_level::scale_wave(wav_file.path(), gain, error)) return cannot_write(wav);
        if (!wav_file.commit()) return cannot_write(wav);
    }
    if (!trace.empty() && !(sink.close_trace() && trace_file.commit())) return cannot_write(trace);
    return 0;
}
