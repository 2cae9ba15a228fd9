// The second half of the song: a break in a shuffle and a build with a
// snare roll, the theme again (its second half a tone up, in B minor), and
// an outro that slows down into the intro again.
#include "tools/music/instruments.h"
#include "tools/music/sections.h"

namespace tools::music {

// The break: a shuffle (rows of seven and five ticks), the choir, the sub
// bass gliding from root to root, a plucked ostinato and the bell's tune;
// then the kick and the lead come back, and a build with a snare roll.
void breakdown(Score& s) {
    const int first = row_of_bar(32);
    crash(s, first, 36);
    silence(s, first, {ch::bass, ch::lead, ch::echo});
    silence(s, row_of_bar(40), {ch::sub});  // the bass takes over
    for (int r = first; r < row_of_bar(44); ++r) speed(s, r, r % 2 == 0 ? 7 : 5);
    pads(s, 32, break_a, 0, inst::choir, 34);
    pads(s, 36, break_b, 0, inst::choir, 34);
    pads(s, 40, break_a, 0, inst::choir, 30);
    pad_volume(s, row_of_bar(40), 30);
    sub_roots(s, 32, break_a, 0, 24, true);
    sub_roots(s, 36, break_b, 0, 24, true);
    pluck_ostinato(s, 32, break_a, 0, 30);
    pluck_ostinato(s, 36, break_b, 0, 30);
    pluck_ostinato(s, 40, break_a, 0, 24);
    line(s, first, ch::bell, bell_style(42), break_tune_a);
    line(s, row_of_bar(36), ch::bell, bell_style(42), break_tune_b);
    echo(s, ch::bell, ch::echo, first, row_of_bar(40), 3, 22);
    for (int bar = 32; bar < 44; ++bar)
        steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "5232523252325232");

    // The kick in half time, the snare on three, the bass dark and slow, the lead's long notes.
    for (int bar = 40; bar < 44; ++bar) {
        steps(s, row_of_bar(bar), ch::kick, inst::kick, drum_note, "X.........X.....");
        steps(s, row_of_bar(bar), ch::snare, inst::snare, drum_note, "........7.......");
    }
    bass_line(s, 40, break_a, 0, "R...r...R...r...", {0x08, 0x08, 0x06, 0x04});
    line(s, row_of_bar(40), ch::lead, lead_style(), break_lead);
    bell_sparkle(s, 40, break_a, 0, 14);

    // The build: straight time again, the snare from quarters to sixteenths.
    const int build = row_of_bar(44);
    speed(s, build, 6);
    silence(s, build, {ch::lead});
    steps(s, build, ch::kick, inst::kick, drum_note,
          "X...X...X...X...X...X...X...X...X.X.X.X.X.X.X.X.X...X...X...X...");
    steps(s, build, ch::snare, inst::snare, drum_note, "4...4...4...4...4.4.4.4.5.5.5.5.3333333344444444");
    steps(s, build, ch::hats, inst::closed_hat, drum_note,
          "2.2.2.2.2.2.2.2.21212121212121213232323232323232..4...4...4...4.");
    pads(s, 44, {"Am", "F", "G", "Esus"}, 0, inst::pad, 26);
    arp_chords(s, 44, {"Am", "F", "G", "Esus"}, 0, "4.4.4.4.4.4.4.4.");
    bass_line(s, 44, {"Am", "F", "G", "Esus"}, 0, "R.r.R.r.R.r.R.r.");
    // The last bar twice over: the snare rolls on in sixteenths, louder row by row, and the noise rises.
    const int roll = row_of_bar(47);
    s.effect(roll, ch::hats, Effect::extended, extended_parameter(ExtendedEffect::pattern_loop));
    s.effect(roll + 15, ch::hats, Effect::extended, extended_parameter(ExtendedEffect::pattern_loop, 1));
    for (int i = 0; i < rows_per_bar; ++i) {
        s.play(roll + i, ch::snare, drum_note, 0);
        s.effect(roll + i, ch::snare, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_up, 1));
        s.play(roll + i, ch::bass, chord("E").root, 0);
        if (i == 8) {
            const Chord e = chord("E");
            s.play(roll + i, ch::pad1, e.pad[0], inst::pad, 26);
        }
    }
    s.play(row_of_bar(46), ch::fx, note("C3"), inst::noise, 16);
    for (int r = row_of_bar(46); r < row_of_bar(48); ++r) {
        if (r % 4 == 3 && r >= roll) {
            s.effect(r, ch::fx, Effect::volume_slide, 0x10);
        } else {
            s.effect(r, ch::fx, Effect::portamento_up, r < roll ? 0x02 : 0x01);
        }
    }
    ramp(s, ch::fx, row_of_bar(46) + 1, roll, 16, 36, 2);
}

// The theme again, fuller: the bell doubles the tune an octave up, and
// after four bars the music lifts a tone to B minor.
void reprise(Score& s) {
    const int first = row_of_bar(48);
    s.effect(
        first, ch::hats, Effect::extended,
        extended_parameter(ExtendedEffect::pattern_loop));  // the loop's start back at row 0, as at the song's start
    for (int pass = 0; pass < 2; ++pass) {
        const int bar = 48 + 8 * pass;
        const int up = pass == 0 ? 0 : tone_up;
        crash(s, row_of_bar(bar));
        stab(s, row_of_bar(bar), static_cast<uint8_t>(note("A4") + up));
        full_beat(s, bar, pass == 0 ? 8 : 7);
        if (pass == 1) drum_fill(s, bar + 7);
        bass_line(s, bar, verse, up, "R.r.O.r.R.r.O.rO");
        bass_line(s, bar + 4, cadence, up, "R.r.O.r.R.r.O.rO");
        pads(s, bar, verse, up, inst::pad, 18);
        pads(s, bar + 4, cadence, up, inst::pad, 18);
        pad_volume(s, row_of_bar(bar), 18);
        arp_chords(s, bar, verse, up, pumping, 5);
        arp_chords(s, bar + 4, cadence, up, pumping, 5);
        line(s, row_of_bar(bar), ch::lead, lead_style(up), theme_verse);
        line(s, row_of_bar(bar + 4), ch::lead, lead_style(up), theme_cadence);
        line(s, row_of_bar(bar + 7), ch::lead, lead_style(up), pass == 0 ? ending_lift : ending_low);
        echo(s, ch::lead, ch::echo, row_of_bar(bar) - 3, row_of_bar(bar + 8), 3, 24);
        if (pass == 0) {
            line(s, row_of_bar(bar), ch::bell, bell_style(18, 12), theme_verse);
            line(s, row_of_bar(bar + 4), ch::bell, bell_style(18, 12), theme_cadence);
        } else {
            bell_sparkle(s, bar, verse, up, 20);
            bell_sparkle(s, bar + 4, cadence, up, 20);
        }
    }
    // The lift: the last two beats of the first pass on F#, the dominant of B
    // minor (E a tone up, whose arpeggio step is E's own).
    const int lift = row_of_bar(55) + 8;
    const Chord f_sharp = chord("E", tone_up);
    for (int v = 0; v < 3; ++v) s.play(lift, ch::pad1 + v, f_sharp.pad[static_cast<size_t>(v)], inst::pad, 18);
    s.play(lift, ch::arp, written(inst::chip, f_sharp.arp_base), inst::chip);
    for (int r = lift; r < lift + 8; ++r) {
        if (s.at(r, ch::bass).note != 0) s.at(r, ch::bass).note += tone_up;
    }
    stab(s, lift, note("F#4"), 36);
}

// The outro: B minor thinning out, then A minor's Dm, F, G and E slowing
// from 128 to 120, so that the intro's A minor follows as the resolution.
void outro(Score& s) {
    const int first = row_of_bar(64);
    crash(s, first, 36);
    full_beat(s, 64, 2);
    steps(s, row_of_bar(66), ch::kick, inst::kick, drum_note, "X...X...X...X...X...............");
    steps(s, row_of_bar(66), ch::hats, inst::closed_hat, drum_note, "3.2.3.2.3.2.3.2.2.1.2.1.2.1.2.1.");
    bass_line(s, 64, verse, tone_up, "R.r.O.r.R.r.O.rO");
    pads(s, 64, verse, tone_up, inst::pad, 26);
    pad_volume(s, first, 26);
    arp_chords(s, 64, verse, tone_up, pumping, 5);
    line(s, first, ch::lead, lead_style(tone_up),
         "E5 . . . . . D5 . C5 . D5 . E5 . . . | A5 . . . . . G5 . F5 . E5 . F5 . . . |"
         "G5 . . . . . . . E5 . . . G5 . . . | B5 . . . . . . . . . . . . . . .");
    // The last note fades as it wavers.
    for (int r = row_of_bar(67) + 4; r < row_of_bar(68); ++r) {
        s.at(r, ch::lead).command.reset();
        s.effect(r, ch::lead, Effect::vibrato_volume_slide, 0x01);
    }
    echo(s, ch::lead, ch::echo, first - 3, row_of_bar(68), 3, 24);
    bell_sparkle(s, 64, verse, tone_up, 14);

    const int last = row_of_bar(68);
    for (int bar = 0; bar < 4; ++bar) tempo(s, last + row_of_bar(bar), static_cast<uint8_t>(126 - 2 * bar));
    const Progression home = {"Dm", "F", "G", "E"};
    pads(s, 68, home, 0, inst::pad, 28);
    pad_volume(s, last, 28);
    for (int v = ch::pad1; v <= ch::pad3; ++v) {
        for (int r = row_of_bar(71); r < row_of_bar(72); ++r)
            s.effect(r, v, Effect::extended, extended_parameter(ExtendedEffect::fine_volume_down, 1));
    }
    sub_roots(s, 68, home, 0, 26, true);
    // The bass's last note dies away.
    s.play(last, ch::bass, chord("Dm").root, inst::bass, 50);
    for (int r = last + 1; r < last + 12; ++r) s.effect(r, ch::bass, Effect::volume_slide, 0x01);
    const std::string_view fading[] = {"3.1.3.1.3.1.3.1.", "2.1.2.1.2.1.2.1.", "1...1...1...1...", "1.......0......."};
    for (int k = 0; k < 4; ++k) arp_chords(s, 68 + k, {home[static_cast<size_t>(k)], "", "", ""}, 0, fading[k]);
    line(s, last, ch::bell, bell_style(26),
         "A5 . . . . . F5 . D5 . F5 . A5 . . . | C6 . . . . . A5 . F5 . . . . . . . |"
         "B5 . . . . . . . D6 . . . . . . . | G#5 . . . . . . . . . . . . . . .");
    echo(s, ch::bell, ch::echo, last, row_of_bar(72), 3, 22);
    wind(s, row_of_bar(70), row_of_bar(72), 0);
    ramp(s, ch::fx, row_of_bar(70) + 2, row_of_bar(72), 0, 6, 2);
}

}  // namespace tools::music
