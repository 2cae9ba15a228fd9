#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "soundkit/period.h"
#include "tools/mod_prepare.h"

// ProTracker modules (M.K., M!K!, FLT4, xCHN, xxCH with 4 to 16 channels),
// and untagged 15-sample Soundtracker modules, turned into the kit's RIFF
// "DSMF" module format.
namespace korvax::mod_convert {

enum class Panning : uint8_t {
    soft,  // channels 1 and 4 of each four at balance 64, 2 and 3 at 192
    hard,  // the Amiga's: 1 and 4 fully left (0), 2 and 3 fully right (255)
};

struct Options {
    Panning panning = Panning::soft;
    // The clock the module's periods count: on the Amiga's, each instrument's
    // rate makes up for the kit's faster clock, so that it sounds at the Amiga's pitch.
    soundkit::Clock clock = soundkit::Clock::amiga;
    int amplification = 32;  // the song header's mixer gain, 16-255
    // Whether F20-FFF set the tempo (CIA) or the speed (vblank); automatic
    // takes vblank for a Soundtracker module, and for one that plays_vblank.
    Timing timing = Timing::automatic;
};

struct Result {
    bool ok = false;
    std::string error;                 // why nothing was made
    std::vector<uint8_t> module;       // the DSMF file
    std::vector<std::string> changes;  // what the format could not carry as it was
};

Result convert(std::span<const uint8_t> mod, const Options& options);

}  // namespace korvax::mod_convert
