/*
 * Writes the drum, bass, chord and effect parts into a Score's cells. The chord parts walk through
 * four chord names, a bar each, and skip an empty one. Pads, arpeggio chords and sub bass first
 * look back through the rows already written to see whether their note still sounds, so sections
 * have to be written in song order. echo() likewise copies what the grid holds when it runs, so
 * the line it repeats must be there first.
 */
#include "tools/music/parts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tools/music/instruments.h"

namespace tools::music {

namespace {
struct Sounding {
    uint8_t note = 0;
    uint8_t instrument = 0;
};

// What a channel plays when `row` starts: its last note, unless silenced since.
Sounding sounding(const Score& s, int channel, int row) {
    for (int r = row - 1; r >= 0; --r) {
        const Score::Cell& c = s.at(r, channel);
        // A volume of 0 without a note is a cut. An unset volume doesn't equal 0, and a note
        // struck at volume 0 still counts as sounding, so it can fade in without being struck
        // again.
        if (c.volume == 0 && c.note == 0) return {};
        if (c.note != 0) return {c.note, c.instrument};
    }
    return {};
}

// Tells echo() what to leave behind: a jump, break, loop or speed change acts on the whole song
// and would happen again some rows late, and a balance would move the copy's channel.
bool steers_the_song(const Score::Cell& c) {
    if (!c.command) return false;
    const Effect command = *c.command;
    return command == Effect::position_jump || command == Effect::pattern_break || command == Effect::set_speed ||
           command == Effect::balance ||
           (command == Effect::extended && soundkit::extended_effect(c.parameter) == ExtendedEffect::pattern_loop);
}

// Plays `n` on `channel` unless it already sounds there with this instrument.
void hold_or_play(Score& s, int row, int channel, uint8_t n, uint8_t instrument, uint8_t volume) {
    // When the note is held, `volume` is dropped too: the old level stays until something such as
    // pad_volume() sets another.
    const Sounding now = sounding(s, channel, row);
    if (now.note == n && now.instrument == instrument) return;
    s.play(row, channel, n, instrument, volume);
}
}  // namespace

void pads(Score& s, int bar, const Progression& chords, int transpose, uint8_t instrument, uint8_t volume) {
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        for (int v = 0; v < 3; ++v) {
            hold_or_play(s, row_of_bar(bar + k), ch::pad1 + v, c.pad[static_cast<size_t>(v)], instrument, volume);
        }
    }
}

void bass_line(Score& s, int bar, const Progression& chords, int transpose, std::string_view bar_steps,
               const std::array<uint8_t, 4>& offset) {
    if (bar_steps.size() != rows_per_bar) throw std::invalid_argument("a bass bar has 16 steps");
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        for (int i = 0; i < rows_per_bar; ++i) {
            const int row = row_of_bar(bar + k) + i;
            int interval = 0;
            uint8_t volume = 0;
            switch (bar_steps[static_cast<size_t>(i)]) {
            case '.':
                continue;
            case '^':
                s.volume(row, ch::bass, 0);
                continue;
            case 'R':
                volume = 60;
                break;
            case 'r':
                volume = 40;
                break;
            case 'O':
                interval = 12;
                volume = 50;
                break;
            case 'o':
                interval = 12;
                volume = 36;
                break;
            case 'F':
                interval = 7;
                volume = 46;
                break;
            default:
                throw std::invalid_argument("bad bass step");
            }
            s.play(row, ch::bass, static_cast<uint8_t>(c.root + interval), inst::bass, volume);
            if (offset[static_cast<size_t>(k)] != 0)
                s.effect(row, ch::bass, Effect::sample_offset, offset[static_cast<size_t>(k)]);
        }
    }
}

void arp_chords(Score& s, int bar, const Progression& chords, int transpose, std::string_view gate, int scale) {
    if (gate.size() != rows_per_bar) throw std::invalid_argument("an arpeggio gate has 16 steps");
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        const int first = row_of_bar(bar + k);
        const char g0 = gate.front();
        // A gate that doesn't open with a digit starts a new note at volume 0, unheard until its
        // first digit. With scale 5, "6116" gives volumes 30, 5, 5 and 30.
        const uint8_t v0 = static_cast<uint8_t>(g0 >= '0' && g0 <= '9' ? scale * (g0 - '0') : 0);
        const uint8_t base = written(inst::chip, c.arp_base);
        // From a base in the kit's notes 37-72 an arpeggio past 72 wraps round, as ProTracker's does.
        const int top = base + std::max(c.arp_step >> 4, c.arp_step & 15);
        // The step's two hex digits are semitones above the base, and the larger sets the top:
        // base 64 with step 0x37 reaches 71 and passes, base 66 reaches 73 and throws.
        if (base >= 37 && base <= 72 && top > 72) throw std::out_of_range("an arpeggio would wrap");
        hold_or_play(s, first, ch::arp, base, inst::chip, v0);
        for (int i = 0; i < rows_per_bar; ++i) {
            s.effect(first + i, ch::arp, Effect::arpeggio, c.arp_step);
            const char g = gate[static_cast<size_t>(i)];
            if (g >= '0' && g <= '9') s.volume(first + i, ch::arp, static_cast<uint8_t>(scale * (g - '0')));
        }
    }
}

void pluck_ostinato(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume) {
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        const std::array<int, 3> notes = {c.arp_base, c.arp_base + (c.arp_step >> 4), c.arp_base + (c.arp_step & 15)};
        for (int i = 0; i < rows_per_bar; ++i) {
            // Accents come every fourth row and the notes turn every third, so they line up again
            // after 12 rows; each bar restarts both. Volume 30 gives 30 * 5 / 8 = 18 off the beat.
            const auto v = static_cast<uint8_t>(i % 4 == 0 ? volume : volume * 5 / 8);
            s.play(row_of_bar(bar + k) + i, ch::arp, written(inst::pluck, notes[static_cast<size_t>(i % 3)]),
                   inst::pluck, v);
        }
    }
}

void bell_sparkle(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume) {
    constexpr std::array<int, 8> order = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        const std::array<int, 3> notes = {c.arp_base + 12, c.arp_base + 12 + (c.arp_step >> 4),
                                          c.arp_base + 12 + (c.arp_step & 15)};
        for (int i = 0; i < 8; ++i) {
            const auto v = static_cast<uint8_t>(i % 2 == 0 ? volume : volume * 3 / 4);
            const int n = notes[static_cast<size_t>(order[static_cast<size_t>(i)])];
            s.play(row_of_bar(bar + k) + 2 * i, ch::bell, written(inst::bell, n), inst::bell, v);
        }
    }
}

void sub_roots(Score& s, int bar, const Progression& chords, int transpose, uint8_t volume, bool glide) {
    for (int k = 0; k < 4; ++k) {
        if (chords[static_cast<size_t>(k)].empty()) continue;
        const Chord c = chord(chords[static_cast<size_t>(k)], transpose);
        const int row = row_of_bar(bar + k);
        const Sounding now = sounding(s, ch::sub, row);
        if (now.note == c.root && now.instrument == inst::sub_bass) continue;
        if (glide && now.instrument == inst::sub_bass) {
            // A fifth takes about three rows at this speed; eight leave room for the break's short rows.
            s.at(row, ch::sub).note = c.root;
            // The first row sets the speed and a parameter of 0 carries on with it. The cell gets
            // no instrument and no volume, so the sound glides on at its present level and
            // `volume` goes unused.
            for (int i = 0; i < 8; ++i) s.effect(row + i, ch::sub, Effect::tone_portamento, i == 0 ? 0x10 : 0);
        } else {
            s.play(row, ch::sub, c.root, inst::sub_bass, volume);
        }
    }
}

void full_beat(Score& s, int bar, int bars) {
    for (int b = bar; b < bar + bars; ++b) {
        const int row = row_of_bar(b);
        steps(s, row, ch::kick, inst::kick, drum_note, "X...X...X...X...");
        steps(s, row, ch::snare, inst::snare, drum_note, "....X.......X...");
        steps(s, row, ch::clap, inst::clap, drum_note, "....7.......7...");
        // Each beat goes closed, closed, open, closed, so the table's 0 at index 2 is never read.
        for (int i = 0; i < rows_per_bar; ++i) {
            constexpr std::array<uint8_t, 4> closed = {44, 28, 0, 36};
            if (i % 4 == 2) {
                s.play(row + i, ch::hats, drum_note, inst::open_hat, 48);
            } else {
                s.play(row + i, ch::hats, drum_note, inst::closed_hat, closed[static_cast<size_t>(i % 4)]);
            }
        }
    }
}

// Toms take rows 8 to 11, then the snare rises through 42, 49, 56 and 63. Each tom sets its own
// balance, so a fill doesn't depend on where the last one left the channel.
void drum_fill(Score& s, int bar) {
    const int row = row_of_bar(bar);
    steps(s, row, ch::kick, inst::kick, drum_note, "X...X...X.......");
    steps(s, row, ch::snare, inst::snare, drum_note, "....X.......6789");
    steps(s, row, ch::clap, inst::clap, drum_note, "....7...........");
    steps(s, row, ch::hats, inst::closed_hat, drum_note, "43.34.3.");
    constexpr std::array<uint8_t, 4> toms = {61, 58, 54, 49};
    constexpr std::array<uint8_t, 4> balance = {208, 160, 96, 48};
    for (size_t i = 0; i < toms.size(); ++i) {
        const int r = row + 8 + static_cast<int>(i);
        s.play(r, ch::toms, toms[i], inst::tom, 48);
        s.effect(r, ch::toms, Effect::balance, balance[i]);
    }
}

// Reads row r and writes row r + delay, stopping at the end of the grid. Starting `delay` rows
// before a section puts the first copy on the section's first row and lets the previous line's
// tail ring over.
void echo(Score& s, int from_channel, int to_channel, int from, int to, int delay, int scale) {
    for (int r = from; r < to && r + delay < s.rows(); ++r) {
        const Score::Cell& c = s.at(r, from_channel);
        Score::Cell& e = s.at(r + delay, to_channel);
        if (c.note != 0) {
            e.note = c.note;
            e.instrument = c.instrument;
        }
        // Tests whether a volume is present, not its value, so a silencing 0 is copied too. A lead
        // at 56 with scale 24 echoes at 56 * 24 / 64 = 21.
        if (c.volume) {
            e.volume = static_cast<uint8_t>(*c.volume * scale / 64);
        } else if (c.note != 0 && c.instrument != 0) {
            // A note with an instrument but no volume counts as full, 64, so its echo gets `scale`
            // itself. A glide without an instrument leaves the echo's level alone.
            e.volume = static_cast<uint8_t>(64 * scale / 64);
        }
        if (c.command && !steers_the_song(c) && !e.command) {
            e.command = c.command;
            e.parameter = c.parameter;
        }
    }
}

// Tempo and speed share one command: by ProTracker's rule a parameter of 32 or more is beats per
// minute, a smaller one ticks per row. Separate channels let both stand on the same row, as a cell
// holds one command.
void tempo(Score& s, int row, uint8_t bpm) { s.effect(row, ch::kick, Effect::set_speed, bpm); }
void speed(Score& s, int row, uint8_t ticks) { s.effect(row, ch::clap, Effect::set_speed, ticks); }

// Works in whole numbers and stops short of `to_volume`: 4 to 22 over rows 2 to 56, every 2, ends
// at 4 + 18 * 52 / 54 = 21 on row 54. `every` must be at least 1, or the loop doesn't advance.
void ramp(Score& s, int channel, int from, int to, int from_volume, int to_volume, int every) {
    for (int r = from; r < to; r += every) {
        s.volume(r, channel, static_cast<uint8_t>(from_volume + (to_volume - from_volume) * (r - from) / (to - from)));
    }
}

void stab(Score& s, int row, uint8_t n, uint8_t volume) { s.play(row, ch::fx, n, inst::stab, volume); }

void wind(Score& s, int from, int to, uint8_t volume) {
    s.play(from, ch::fx, note("C3"), inst::noise, volume);
    for (int r = from; r < to; ++r) s.effect(r, ch::fx, Effect::vibrato, 0x28);
}

// Volumes without notes change held pads without striking them again. After a 0, the next pads()
// call finds them silent and plays them afresh.
void pad_volume(Score& s, int row, uint8_t volume) {
    for (int v = ch::pad1; v <= ch::pad3; ++v) s.volume(row, v, volume);
}

// Call it before writing the new section's notes: a play() with a volume then replaces the 0,
// while a later cut would mute a note starting on that row.
void silence(Score& s, int row, std::initializer_list<int> channels) {
    for (int c : channels) s.volume(row, c, 0);
}

void crash(Score& s, int row, uint8_t volume) { s.play(row, ch::shared, drum_note, inst::crash, volume); }

}  // namespace tools::music
