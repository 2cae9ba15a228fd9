// The first half of the song: an intro of pads, wind and a bell at tempo
// 120, a build-up that speeds up to 128 as the drums and the bass come in,
// and the theme twice.
#include "tools/music/instruments.h"
#include "tools/music/sections.h"

namespace tools::music {

void intro(Score& s) {
    tempo(s, 0, 120);
    speed(s, 0, 6);
    // Pads swell in from the softness the outro left them at.
    pads(s, 0, verse, 0, inst::pad, 12);
    for (int v = ch::pad1; v <= ch::pad3; ++v) {
        for (int r = 1; r <= 18; ++r)
            s.effect(r, v, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_up, 1));
        for (int bar = 1; bar < 4; ++bar) s.volume(row_of_bar(bar), v, 30);
    }
    pads(s, 4, cadence, 0, inst::pad, 30);
    sub_roots(s, 0, verse, 0, 26, true);
    sub_roots(s, 4, cadence, 0, 26, true);
    wind(s, 0, row_of_bar(7), 4);
    ramp(s, ch::fx, 2, 56, 4, 22, 2);
    ramp(s, ch::fx, 56, row_of_bar(7), 22, 8, 2);

    // The bell foretells the theme, and an echo answers it.
    line(s, row_of_bar(2), ch::bell, bell_style(30),
         "E6 . . . . . D6 . C6 . D6 . E6 . . . | D6 . . . . . . . B5 . . . . . . . |"
         "C6 . . . . . B5 . A5 . B5 . C6 . . . | A5 . . . . . . . F5 . . . . . . .");
    echo(s, ch::bell, ch::echo, row_of_bar(2), row_of_bar(6), 3, 24);

    // The arpeggios and the hats fade in; the wind rises into the build-up.
    const std::string_view gates[] = {"1.......1.......", "2...2...2...2...", "3.2.3.2.3.2.3.2.", "4242424242424242"};
    const std::string_view hats[] = {"1.1.1.1.1.1.1.1.", "2.1.2.1.2.1.2.1.", "2121212121212121", "3232323232323232"};
    for (int k = 0; k < 4; ++k) {
        arp_chords(s, 4 + k, {cadence[static_cast<size_t>(k)], "", "", ""}, 0, gates[k]);
        steps(s, row_of_bar(4 + k), ch::hats, inst::closed_hat, drum_note, hats[k]);
    }
    const int rise = row_of_bar(7);
    s.play(rise, ch::fx, note("C3"), inst::noise, 12);
    for (int i = 0; i < rows_per_bar; ++i) {
        s.effect(rise + i, ch::fx, Effect::portamento_up, 0x03);
        if (i > 0) s.volume(rise + i, ch::fx, static_cast<uint8_t>(12 + 2 * i));
    }
    steps(s, rise + 12, ch::snare, inst::snare, drum_note, "3456");
}

void build(Score& s) {
    const int first = row_of_bar(8);
    crash(s, first);
    stab(s, first, note("A4"));
    silence(s, first, {ch::sub});
    pad_volume(s, first, 26);
    // Faster bar by bar, from the intro's 120 to the song's 128.
    for (int bar = 0; bar < 4; ++bar) tempo(s, first + row_of_bar(bar), static_cast<uint8_t>(122 + 2 * bar));
    for (int bar = 8; bar < 12; ++bar) steps(s, row_of_bar(bar), ch::kick, inst::kick, drum_note, "X...X...X...X...");
    for (int bar = 8; bar < 10; ++bar)
        steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "..3...3...3...3.");
    for (int bar = 10; bar < 12; ++bar)
        steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "1.3.1.3.1.3.1.3.");
    // The bass opens up: each bar starts its notes earlier in the sound's sweep.
    bass_line(s, 8, verse, 0, "R.r.O.r.R.r.O.rO", {0x05, 0x03, 0x02, 0x01});
    pads(s, 8, verse, 0, inst::pad, 26);
    arp_chords(s, 8, verse, 0, pumping, 5);

    full_beat(s, 12, 3);
    drum_fill(s, 15);
    bass_line(s, 12, cadence, 0, "R.r.O.r.R.r.O.rO");
    pads(s, 12, cadence, 0, inst::pad, 18);
    pad_volume(s, row_of_bar(12), 18);
    arp_chords(s, 12, cadence, 0, pumping, 5);
    for (int r : {0, 3, 6}) stab(s, row_of_bar(15) + r, note("E4"), 36);
}

// The theme: the verse and the cadence, twice; the second time with the
// echo, the bell's broken chords and a higher ending.
void theme(Score& s) {
    for (int pass = 0; pass < 2; ++pass) {
        const int bar = 16 + 8 * pass;
        crash(s, row_of_bar(bar));
        if (pass == 0) stab(s, row_of_bar(bar), note("A4"));
        full_beat(s, bar, 7);
        drum_fill(s, bar + 7);
        bass_line(s, bar, verse, 0, "R.r.O.r.R.r.O.rO");
        bass_line(s, bar + 4, cadence, 0, "R.r.O.r.R.r.O.rO");
        pads(s, bar, verse, 0, inst::pad, 18);
        pads(s, bar + 4, cadence, 0, inst::pad, 18);
        arp_chords(s, bar, verse, 0, pumping, 5);
        arp_chords(s, bar + 4, cadence, 0, pumping, 5);
        line(s, row_of_bar(bar), ch::lead, lead_style(), theme_verse);
        line(s, row_of_bar(bar + 4), ch::lead, lead_style(), theme_cadence);
        line(s, row_of_bar(bar + 7), ch::lead, lead_style(), pass == 0 ? ending_rest : ending_high);
        if (pass == 1) {
            echo(s, ch::lead, ch::echo, row_of_bar(bar) - 3, row_of_bar(bar + 8), 3, 24);
            bell_sparkle(s, bar, verse, 0, 18);
            bell_sparkle(s, bar + 4, cadence, 0, 18);
        }
    }
    for (int r : {0, 3, 6}) stab(s, row_of_bar(31) + r, note("E4"), 36);
}

}  // namespace tools::music
