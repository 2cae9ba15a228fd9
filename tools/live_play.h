#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/module_render.h"

// dsmf-play's own way of playing: to the sound output, with a line of
// status on a terminal and keys to steer it (space pauses, left and right
// go to the order entry before or after, + and - change the volume, q ends).
namespace korvax::live_play {

struct Options {
    module_render::Options render;
    double gain = 1.0;  // on the kit's frames, soft-limited
    std::string name;   // the module, as the user named it
};

struct Outcome {
    bool ok = false;
    std::string error;
    bool no_output = false;  // the sound output could not be had
    double seconds = 0;  // what was played
    bool came_round = false;
    bool quit = false;         // by q
    int signal_number = 0;     // SIGINT, SIGTERM or SIGHUP ended it
};

Outcome play(const std::vector<uint8_t>& module_file, const Options& options);

}  // namespace korvax::live_play
