#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Plays a module once through its order list on an emulated PC of its own,
// headless: the program's own module loader reads it and the sound kit,
// started as a Sound Blaster 16, plays it, polled 70 times a second.
namespace korvax::module_render {

struct Options {
    uint16_t rate_hz = 44100;
    uint8_t music_volume = 255;      // the kit's music master, 0-255 (the intro uses 64)
    bool trace = false;              // keep a line per tick and channel
    double max_seconds = 30 * 60.0;  // a song that never comes round is cut here; 0: never
    int loops = 0;                   // times the song plays on once it comes round; -1: for ever
};

// What the player is doing, as of the kit's last tick.
struct Status {
    int order = 0;
    int row = 0;
    int order_count = 0;
    int speed = 0;
    int tempo = 0;
    int channels = 0;
    int active_channels = 0;  // voices of the music that sound
};

// What a sink asks for after a poll.
struct Steer {
    int seek_order = -1;  // go on from this order entry's first row
    bool stop = false;    // end the song here
};

// Where the song goes as it plays, a block at a time.
class Sink {
public:
    virtual ~Sink() = default;
    // The next stereo frames, left first.
    virtual void audio(std::span<const int16_t> samples) = 0;
    // The next "order row tick channel instrument period volume balance" lines, when tracing.
    virtual void trace(std::string_view lines) = 0;
    // After each of the kit's polls, 70 a second of the song's time.
    virtual Steer poll(const Status&) { return {}; }
};

struct Played {
    bool ok = false;
    std::string error;
    uint64_t frames = 0;      // up to where the song comes round
    bool came_round = false;  // false: cut at max_seconds, or stopped
    bool stopped = false;     // the sink ended it
};

Played play(const std::vector<uint8_t>& module_file, const Options& options, Sink& sink);

struct Result {
    bool ok = false;
    std::string error;
    std::vector<int16_t> audio;  // stereo frames, left first, up to where the song comes round
    std::string trace;           // "order row tick channel instrument period volume balance" lines
    bool came_round = false;     // false: cut at max_seconds
};

// The whole song in memory.
Result render(const std::vector<uint8_t>& module_file, const Options& options);

}  // namespace korvax::module_render
