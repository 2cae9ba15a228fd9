#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The chords the song uses, each voiced once for every part that plays it:
// the bass's root, three pad voices close around middle C (moving little
// from chord to chord), and the arpeggio's base note and its 0xy step, all
// as they sound.
namespace tools::music {

struct Chord {
    std::string_view name;
    uint8_t root;                // the bass note, in its lowest octave
    std::array<uint8_t, 3> pad;  // the pad's three voices
    uint8_t arp_base;
    uint8_t arp_step;  // 0xy: semitones above the base for the second and third tick
};

// A chord of A minor by its name ("Am", "F", "C", "G", "E", "Esus", "Dm",
// "Bb"), moved up by `transpose` semitones (the last choruses are a tone up).
Chord chord(std::string_view name, int transpose = 0);

}  // namespace tools::music
