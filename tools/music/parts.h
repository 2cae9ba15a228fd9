#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tools/music/chords.h"
#include "tools/music/score.h"

// The band's parts, written over four chords at a time (a bar each), from
// a bar number of the song on. The sections of the song call them.
namespace tools::music {

// Channels, and what plays on each.
namespace ch {
enum : int {
    kick = 0,  // also the tempo
    snare = 1,
    clap = 2,  // also the speed
    hats = 3,  // closed and open on one channel, so that a closed hat chokes an open one; also the pattern loop
    toms = 4,
    bass = 5,
    sub = 6,
    pad1 = 7,
    pad2 = 8,
    pad3 = 9,
    lead = 10,
    echo = 11,  // the lead (or the bell) again, three rows later and softer
    arp = 12,
    bell = 13,
    fx = 14,
    shared = 15,  // the space-bar effect takes this voice: crashes at section starts only
};
}  // namespace ch

constexpr int row_of_bar(int bar) { return bar * rows_per_bar; }
constexpr uint8_t drum_note = 49;  // where the drums sound as they were made

// Four chords, a bar each; an empty name leaves that bar to something else.
using Progression = std::array<std::string_view, 4>;

// Pads: a voice whose note (or instrument) changes is played afresh, one
// that keeps its note rings on.
void pads(Score& s, int bar, const Progression& chords, int transpose, uint8_t instrument, uint8_t volume);

// The bass, a bar of steps per chord: 'R' root (volume 60), 'r' root softly
// (40), 'O' the octave above (50), 'o' softly (36), 'F' the fifth (46), '^'
// silences it, '.' nothing. `offset` puts a sample offset on each note of
// bar k (0-3): later in the sound is darker.
void bass_line(Score& s, int bar, const Progression& chords, int transpose, std::string_view bar_steps,
               const std::array<uint8_t, 4>& offset = {});

// The arpeggio chords: a note at each chord and its 0xy on every row, its
// volume gated by `gate` (a character a row: a digit d sets 7 x d, '.' keeps).
void arp_chords(Score& s, int bar, const Progression& chords, int transpose, std::string_view gate, int scale = 7);

// A plucked ostinato through the chord's three arpeggio notes, three
// against the four beats of the bar.
void pluck_ostinato(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume);

// Broken chords on the bell, an eighth note each, the chord's tones an octave above its arpeggio.
void bell_sparkle(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume);

// Sub bass: the chord's root an octave up from the bass's, held, gliding from chord to chord.
void sub_roots(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume, bool glide);

// The beat of the theme, bar by bar: four to the floor, snare and clap on two and four, hats in sixteenths.
void full_beat(Score& s, int bar, int bars);

// The theme's beat for three beats, then a fill: toms falling from right to
// left and the snare in sixteenths.
void drum_fill(Score& s, int bar);

// A line copied `delay` rows later onto another channel, its volumes scaled
// by `scale` / 64, from row `from` up to (not including) row `to`. Commands
// that steer the song are not copied.
void echo(Score& s, int from_channel, int to_channel, int from, int to, int delay, int scale);

// The song's tempo (kept on the kick's channel) and speed (on the clap's).
void tempo(Score& s, int row, uint8_t bpm);
void speed(Score& s, int row, uint8_t ticks);

// Volumes drawn row by row from `from` to `to` (not included), as a fade.
void ramp(Score& s, int channel, int from, int to, int from_volume, int to_volume, int every = 1);

// A power chord on the effects channel.
void stab(Score& s, int row, uint8_t note, uint8_t volume = 40);

// Wind: the noise, low, its pitch wobbling slowly, from `from` up to `to`.
void wind(Score& s, int from, int to, uint8_t volume);

// One volume for the three pad voices, held notes included.
void pad_volume(Score& s, int row, uint8_t volume);

// Channels whose looped sounds would ring on into a section that has no part for them.
void silence(Score& s, int row, std::initializer_list<int> channels);

// A crash on the shared channel.
void crash(Score& s, int row, uint8_t volume = 44);

}  // namespace tools::music
