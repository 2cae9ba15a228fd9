#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the converter does to a module before it converts it: a 15-sample
// Soundtracker module is brought into ProTracker's 31-sample layout, and a
// module meant for vblank timing has its speeds of 32 and up rewritten for
// the tempo-reading format. Both work on the module's own bytes.
namespace korvax::mod_convert {

// An untagged module that reads as a 15-sample Soundtracker module, in the
// 31-sample "M.K." layout: the effects that meant other things then (the
// Ultimate Soundtracker's 1xy arpeggio and 2xy slides) as ProTracker's, its
// loop starts (in bytes then) in words. False when it is not one.
bool soundtracker_as_protracker(std::span<const uint8_t> mod, std::vector<uint8_t>& out,
                                std::vector<std::string>& changes);

enum class Timing : uint8_t { automatic, cia, vblank };

// How long the song plays, once through, with F20-FFF read as tempo (CIA) or as speed (vblank).
double song_seconds(std::span<const uint8_t> mod, int channels, bool vblank);

// Whether a 31-sample module of `channels` channels was meant for vblank timing:
// it sets a speed of 32 or more (F20-FFF), never sets a speed and a tempo on
// one row, plays 10 minutes or more with them read as tempo, and less with
// them read as speed.
bool plays_vblank(std::span<const uint8_t> mod, int channels);

// Rewrites a vblank-timed module for CIA timing in place: each speed S of 32
// or more becomes a speed s and a tempo T (in a free command of the row)
// whose rows last within 0.3 % as long, slides and delays on the rows played
// at it scaled to the new number of ticks; a speed under 32 gets tempo 125
// beside it. What could not be carried goes to `changes`.
void vblank_to_cia(std::vector<uint8_t>& mod, int channels, std::vector<std::string>& changes);

}  // namespace korvax::mod_convert
