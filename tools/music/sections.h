#pragma once

#include <string_view>

#include "tools/music/parts.h"

// The song's sections and what they share: its chords, its tunes and how
// its two melodic voices play them.
namespace tools::music {

inline constexpr Progression verse = {"Am", "F", "C", "G"};
inline constexpr Progression cadence = {"Am", "F", "G", "E"};
inline constexpr Progression break_a = {"Dm", "Am", "F", "G"};
inline constexpr Progression break_b = {"Dm", "Am", "Bb", "E"};
inline constexpr int tone_up = 2;  // the last choruses, in B minor

// The arpeggio's gate: three, three and two sixteenths.
inline constexpr std::string_view pumping = "6116116161161161";

// The theme, eight bars over the verse and the cadence.
inline constexpr std::string_view theme_verse =
    "E5 . . . . . D5 . C5 . D5 . E5 . . . | A5 . . . . . G5 . F5 . E5 . F5 . . . |"
    "G5 . . . . . E5 . C5 . . . G4 . C5 . | D5 . . . . . . . B4 . . . D5 . . .";
inline constexpr std::string_view theme_cadence =
    "E5 . . . . . D5 . C5 . D5 . E5 . . . | A5 . . . . . G5 . F5 . E5 . F5 . G5 . |"
    "A5 . . . B5 . . . ~C6 . . . B5 . G5 .";
inline constexpr std::string_view ending_rest = "G#5 . . . . . . . . . . . ^ . . .";
inline constexpr std::string_view ending_high = "G#5 . . . . . . . B5 . . . E6 . . .";
inline constexpr std::string_view ending_lift = "G#5 . . . . . . . A#5 . . . C#6 . . .";  // over E, then F#
inline constexpr std::string_view ending_low = "G#5 . . . . . . . . . . . B5 . E5 .";

// The bell's tune in the break, and the lead's long notes over its third pattern.
inline constexpr std::string_view break_tune_a =
    "A5 . . . . . . . F5 . . . D5 . E5 . | C6 . . . . . . . B5 . . . A5 . . . |"
    "A5 . . . . . G5 . F5 . . . C5 . . . | D5 . . . . . . . . . . . B4 . D5 .";
inline constexpr std::string_view break_tune_b =
    "A5 . . . . . . . F5 . . . D5 . E5 . | E6 . . . . . . . C6 . . . A5 . . . |"
    "D6 . . . . . . . . . . . Bb5 . F5 . | G#5 . . . . . . . B5 . . . E6 . . .";
inline constexpr std::string_view break_lead =
    "F5 . . . . . . . . . . . E5 . D5 . | E5 . . . . . . . . . . . ~A5 . . . |"
    "C6 . . . . . . . A5 . . . . . . . | B5 . . . . . . . ~D6 . . . . . . .";

LineStyle lead_style(int transpose = 0);
LineStyle bell_style(uint8_t volume, int transpose = 0);

// The sections, each writing its own bars (sections_intro_theme.cpp and sections_break_outro.cpp).
void intro(Score& s);      // bars 0-7
void build(Score& s);      // bars 8-15
void theme(Score& s);      // bars 16-31
void breakdown(Score& s);  // bars 32-47
void reprise(Score& s);    // bars 48-63
void outro(Score& s);      // bars 64-71

}  // namespace tools::music
