#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "soundkit/effects.h"
#include "tools/sound/dsmf_writer.h"

// The song as a tracker shows it: one long grid of rows, sixteen channels
// wide, cut into patterns of 64 rows when it is written. A row is a
// sixteenth note; sixteen rows make a bar, four bars a pattern.
namespace tools::music {

constexpr int channels = 16;
constexpr int rows_per_pattern = 64;
constexpr int rows_per_bar = 16;

using soundkit::Effect;
using soundkit::extended_parameter;
using soundkit::ExtendedEffect;

// A note by name: "C4" is 49 (middle C), "A4" 58, "F#3" 43, "Bb2" 35.
uint8_t note(std::string_view name);

class Score {
public:
    explicit Score(int patterns);

    struct Cell {
        uint8_t note = 0;        // 0: none
        uint8_t instrument = 0;  // 0: none
        std::optional<uint8_t> volume;
        std::optional<Effect> command;
        uint8_t parameter = 0;
    };

    int rows() const { return static_cast<int>(cells_.size() / channels); }
    Cell& at(int row, int channel);
    const Cell& at(int row, int channel) const;
    void play(int row, int channel, uint8_t note, uint8_t instrument, std::optional<uint8_t> volume = {});
    void volume(int row, int channel, uint8_t volume);
    // A row holds one command per channel: a second, different one is a mistake in the score.
    void effect(int row, int channel, Effect command, uint8_t parameter);
    bool has_effect(int row, int channel) const { return at(row, channel).command.has_value(); }

    std::vector<dsmf::Pattern> patterns() const;

private:
    std::vector<Cell> cells_;
};

// Drum steps: one character a row from `row` on, '.' for none, a digit 1-9
// for a hit at volume 7 times it, 'X' for volume 64.
void steps(Score& score, int row, int channel, uint8_t instrument, uint8_t note, std::string_view pattern);

// How a melodic line is played.
struct LineStyle {
    uint8_t instrument = 0;
    uint8_t volume = 48;
    int transpose = 0;              // semitones
    uint8_t portamento = 0x20;      // speed of a "~" glide
    uint8_t vibrato = 0;            // 4xy on held notes, 0 for none
    int vibrato_after = 4;          // rows into a note before its vibrato starts
    std::optional<uint8_t> offset;  // a sample offset on every note
};

// A line: one whitespace-separated token a row from `row` on ("|" between
// bars takes no row). A note name starts a note, at the style's volume or
// at the one after a colon ("E5:40"); "~" before it glides there from the
// sounding note; "." holds the note; "^" silences it (volume 0).
void line(Score& score, int row, int channel, const LineStyle& style, std::string_view tokens);

}  // namespace tools::music
