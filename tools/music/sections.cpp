// The song, section by section, in A minor: an intro of pads, wind and a
// bell (tempo 120), a build-up that speeds up to 128 as the drums and the
// bass come in, the theme twice, a break in a shuffle, a build with a snare
// roll, the theme again (its second half a tone up, in B minor), and an
// outro that slows down into the intro again.
#include <initializer_list>

#include "tools/music/instruments.h"
#include "tools/music/parts.h"
#include "tools/music/song.h"

namespace tools::music {

namespace {
constexpr Progression verse = {"Am", "F", "C", "G"};
constexpr Progression cadence = {"Am", "F", "G", "E"};
constexpr Progression break_a = {"Dm", "Am", "F", "G"};
constexpr Progression break_b = {"Dm", "Am", "Bb", "E"};
constexpr int tone_up = 2;  // the last choruses, in B minor
constexpr uint8_t drum_note = 49;

// The arpeggio's gate: three, three and two sixteenths.
constexpr std::string_view pumping = "6116116161161161";

// The theme, eight bars over the verse and the cadence.
constexpr std::string_view theme_verse =
    "E5 . . . . . D5 . C5 . D5 . E5 . . . | A5 . . . . . G5 . F5 . E5 . F5 . . . |"
    "G5 . . . . . E5 . C5 . . . G4 . C5 . | D5 . . . . . . . B4 . . . D5 . . .";
constexpr std::string_view theme_cadence =
    "E5 . . . . . D5 . C5 . D5 . E5 . . . | A5 . . . . . G5 . F5 . E5 . F5 . G5 . |"
    "A5 . . . B5 . . . ~C6 . . . B5 . G5 .";
constexpr std::string_view ending_rest = "G#5 . . . . . . . . . . . ^ . . .";
constexpr std::string_view ending_high = "G#5 . . . . . . . B5 . . . E6 . . .";
constexpr std::string_view ending_lift = "G#5 . . . . . . . A#5 . . . C#6 . . .";  // over E, then F#
constexpr std::string_view ending_low = "G#5 . . . . . . . . . . . B5 . E5 .";

// The bell's tune in the break, and the lead's long notes over its third pattern.
constexpr std::string_view break_tune_a =
    "A5 . . . . . . . F5 . . . D5 . E5 . | C6 . . . . . . . B5 . . . A5 . . . |"
    "A5 . . . . . G5 . F5 . . . C5 . . . | D5 . . . . . . . . . . . B4 . D5 .";
constexpr std::string_view break_tune_b =
    "A5 . . . . . . . F5 . . . D5 . E5 . | E6 . . . . . . . C6 . . . A5 . . . |"
    "D6 . . . . . . . . . . . Bb5 . F5 . | G#5 . . . . . . . B5 . . . E6 . . .";
constexpr std::string_view break_lead =
    "F5 . . . . . . . . . . . E5 . D5 . | E5 . . . . . . . . . . . ~A5 . . . |"
    "C6 . . . . . . . A5 . . . . . . . | B5 . . . . . . . ~D6 . . . . . . .";

LineStyle lead_style(int transpose = 0) {
    LineStyle style;
    style.instrument = inst::lead;
    style.volume = 56;
    style.transpose = transpose;
    style.portamento = 0x03;
    style.vibrato = 0x62;
    return style;
}

LineStyle bell_style(uint8_t volume, int transpose = 0) {
    LineStyle style;
    style.instrument = inst::bell;
    style.volume = volume;
    style.transpose = transpose;
    return style;
}

void tempo(Score& s, int row, uint8_t bpm) { s.effect(row, ch::kick, cmd::set_speed, bpm); }
void speed(Score& s, int row, uint8_t ticks) { s.effect(row, ch::clap, cmd::set_speed, ticks); }

// Volumes drawn row by row from `from` to `to` (not included), as a fade.
void ramp(Score& s, int channel, int from, int to, int from_volume, int to_volume, int every = 1) {
    for (int r = from; r < to; r += every) {
        s.volume(r, channel, static_cast<uint8_t>(from_volume + (to_volume - from_volume) * (r - from) / (to - from)));
    }
}

void stab(Score& s, int row, uint8_t n, uint8_t volume = 40) { s.play(row, ch::fx, n, inst::stab, volume); }

// Wind: the noise, low, its pitch wobbling slowly.
void wind(Score& s, int from, int to, uint8_t volume) {
    s.play(from, ch::fx, note("C3"), inst::noise, volume);
    for (int r = from; r < to; ++r) s.effect(r, ch::fx, cmd::vibrato, 0x28);
}

// One volume for the three pad voices, held notes included.
void pad_volume(Score& s, int row, uint8_t volume) {
    for (int v = ch::pad1; v <= ch::pad3; ++v) s.volume(row, v, volume);
}

// Channels whose looped sounds would ring on into a section that has no part for them.
void silence(Score& s, int row, std::initializer_list<int> channels) {
    for (int c : channels) s.volume(row, c, 0);
}

void intro(Score& s) {
    tempo(s, 0, 120);
    speed(s, 0, 6);
    // Pads swell in from the softness the outro left them at.
    pads(s, 0, verse, 0, inst::pad, 12);
    for (int v = ch::pad1; v <= ch::pad3; ++v) {
        for (int r = 1; r <= 18; ++r) s.effect(r, v, cmd::extended, ext::fine_volume_up | 1);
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
        s.effect(rise + i, ch::fx, cmd::slide_up, 0x03);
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
    for (int bar = 8; bar < 10; ++bar) steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "..3...3...3...3.");
    for (int bar = 10; bar < 12; ++bar) steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "1.3.1.3.1.3.1.3.");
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
    for (int bar = 32; bar < 44; ++bar) steps(s, row_of_bar(bar), ch::hats, inst::closed_hat, drum_note, "5232523252325232");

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
    steps(s, build, ch::kick, inst::kick, drum_note, "X...X...X...X...X...X...X...X...X.X.X.X.X.X.X.X.X...X...X...X...");
    steps(s, build, ch::snare, inst::snare, drum_note, "4...4...4...4...4.4.4.4.5.5.5.5.3333333344444444");
    steps(s, build, ch::hats, inst::closed_hat, drum_note, "2.2.2.2.2.2.2.2.21212121212121213232323232323232..4...4...4...4.");
    pads(s, 44, {"Am", "F", "G", "Esus"}, 0, inst::pad, 26);
    arp_chords(s, 44, {"Am", "F", "G", "Esus"}, 0, "4.4.4.4.4.4.4.4.");
    bass_line(s, 44, {"Am", "F", "G", "Esus"}, 0, "R.r.R.r.R.r.R.r.");
    // The last bar twice over: the snare rolls on in sixteenths, louder row by row, and the noise rises.
    const int roll = row_of_bar(47);
    s.effect(roll, ch::hats, cmd::extended, ext::pattern_loop);
    s.effect(roll + 15, ch::hats, cmd::extended, ext::pattern_loop | 1);
    for (int i = 0; i < rows_per_bar; ++i) {
        s.play(roll + i, ch::snare, drum_note, 0);
        s.effect(roll + i, ch::snare, cmd::extended, ext::fine_volume_up | 1);
        s.play(roll + i, ch::bass, chord("E").root, 0);
        if (i == 8) {
            const Chord e = chord("E");
            s.play(roll + i, ch::pad1, e.pad[0], inst::pad, 26);
        }
    }
    s.play(row_of_bar(46), ch::fx, note("C3"), inst::noise, 16);
    for (int r = row_of_bar(46); r < row_of_bar(48); ++r) {
        if (r % 4 == 3 && r >= roll) {
            s.effect(r, ch::fx, cmd::volume_slide, 0x10);
        } else {
            s.effect(r, ch::fx, cmd::slide_up, r < roll ? 0x02 : 0x01);
        }
    }
    ramp(s, ch::fx, row_of_bar(46) + 1, roll, 16, 36, 2);
}

// The theme again, fuller: the bell doubles the tune an octave up, and
// after four bars the music lifts a tone to B minor.
void reprise(Score& s) {
    const int first = row_of_bar(48);
    s.effect(first, ch::hats, cmd::extended, ext::pattern_loop);  // the loop's start back at row 0, as at the song's start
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
        s.effect(r, ch::lead, cmd::vibrato_volume_slide, 0x01);
    }
    echo(s, ch::lead, ch::echo, first - 3, row_of_bar(68), 3, 24);
    bell_sparkle(s, 64, verse, tone_up, 14);

    const int last = row_of_bar(68);
    for (int bar = 0; bar < 4; ++bar) tempo(s, last + row_of_bar(bar), static_cast<uint8_t>(126 - 2 * bar));
    const Progression home = {"Dm", "F", "G", "E"};
    pads(s, 68, home, 0, inst::pad, 28);
    pad_volume(s, last, 28);
    for (int v = ch::pad1; v <= ch::pad3; ++v) {
        for (int r = row_of_bar(71); r < row_of_bar(72); ++r) s.effect(r, v, cmd::extended, ext::fine_volume_down | 1);
    }
    sub_roots(s, 68, home, 0, 26, true);
    // The bass's last note dies away.
    s.play(last, ch::bass, chord("Dm").root, inst::bass, 50);
    for (int r = last + 1; r < last + 12; ++r) s.effect(r, ch::bass, cmd::volume_slide, 0x01);
    const std::string_view fading[] = {"3.1.3.1.3.1.3.1.", "2.1.2.1.2.1.2.1.", "1...1...1...1...", "1.......0......."};
    for (int k = 0; k < 4; ++k) arp_chords(s, 68 + k, {home[static_cast<size_t>(k)], "", "", ""}, 0, fading[k]);
    line(s, last, ch::bell, bell_style(26),
         "A5 . . . . . F5 . D5 . F5 . A5 . . . | C6 . . . . . A5 . F5 . . . . . . . |"
         "B5 . . . . . . . D6 . . . . . . . | G#5 . . . . . . . . . . . . . . .");
    echo(s, ch::bell, ch::echo, last, row_of_bar(72), 3, 22);
    wind(s, row_of_bar(70), row_of_bar(72), 0);
    ramp(s, ch::fx, row_of_bar(70) + 2, row_of_bar(72), 0, 6, 2);
}
}  // namespace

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
