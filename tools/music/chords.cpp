#include "tools/music/chords.h"

#include <stdexcept>
#include <string>

namespace tools::music {

namespace {
// Note numbers: 49 is C-4. Inversions keep the arpeggio near A-4.
constexpr Chord chords[] = {
    {"Am", 22, {46, 49, 53}, 58, 0x37},    // A-1; A-3 C-4 E-4; A C E
    {"F", 18, {46, 49, 54}, 58, 0x38},     // F-1; A-3 C-4 F-4; A C F
    {"C", 25, {44, 49, 53}, 56, 0x59},     // C-2; G-3 C-4 E-4; G C E
    {"G", 20, {44, 48, 51}, 56, 0x47},     // G-1; G-3 B-3 D-4; G B D
    {"E", 17, {45, 48, 53}, 57, 0x38},     // E-1; G#3 B-3 E-4; G# B E
    {"Esus", 17, {46, 48, 53}, 58, 0x27},  // E-1; A-3 B-3 E-4; A B E
    {"Dm", 27, {46, 51, 54}, 58, 0x58},    // D-2; A-3 D-4 F-4; A D F
    {"Bb", 23, {47, 51, 54}, 59, 0x47},    // A#1; A#3 D-4 F-4; A# D F
};
}  // namespace

Chord chord(std::string_view name, int transpose) {
    for (const Chord& c : chords) {
        if (c.name != name) continue;
        Chord moved = c;
        const auto up = [transpose](uint8_t n) { return static_cast<uint8_t>(n + transpose); };
        moved.root = up(c.root);
        for (uint8_t& n : moved.pad) n = up(n);
        moved.arp_base = up(c.arp_base);
        return moved;
    }
    throw std::invalid_argument("no chord " + std::string(name));
}

}  // namespace tools::music
