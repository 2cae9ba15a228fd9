// The song, section by section, in A minor, and how its lead and its bell play.
#include "tools/music/song.h"

#include "tools/music/instruments.h"
#include "tools/music/sections.h"

namespace tools::music {

LineStyle lead_style(int transpose) {
    LineStyle style;
    style.instrument = inst::lead;
    style.volume = 56;
    style.transpose = transpose;
    style.portamento = 0x03;
    style.vibrato = 0x62;
    return style;
}

LineStyle bell_style(uint8_t volume, int transpose) {
    LineStyle style;
    style.instrument = inst::bell;
    style.volume = volume;
    style.transpose = transpose;
    return style;
}

Score arrange() {
    Score s(pattern_count);
    intro(s);
    build(s);
    theme(s);
    breakdown(s);
    reprise(s);
    outro(s);
    return s;
}

}  // namespace tools::music
