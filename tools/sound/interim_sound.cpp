/*
 * Builds a complete music module and a separate sound effect from arithmetic alone. Small
 * generator functions synthesise the instruments, and pattern functions layer pads, drums, bass
 * and melody onto a Score, which merges whatever lands on the same row and channel into one event.
 * Instruments, channels and patterns refer to each other by position, so the enums, the vectors in
 * module_bytes() and the jump targets have to change together.
 */
#include "tools/sound/interim_sound.h"

#include "soundkit/records.h"
#include "tools/sound/dsmf_writer.h"
#include "tools/sound/interim_synth.h"
#include "tools/sound/wave_writer.h"

namespace tools::interim {

namespace {
using namespace synth;
using dsmf::Event;
using dsmf::Instrument;
using dsmf::Pattern;
namespace flag = soundkit::sample_record;

// Every instrument is made at this rate and says so, so note 49 plays it as
// made; a cycle of 64 samples then sounds at 261 Hz, middle C.
constexpr uint32_t rate_hz = 16726;
constexpr uint32_t cycle_samples = 64;
// 1024, so 64 samples advance the phase by exactly one cycle and a loop of that length closes
// without a step.
constexpr uint32_t cycle_step = 0x10000 / cycle_samples;

// Phase advance per sample, rounded down: 45 Hz gives 45 * 65536 / 16726 = 176. The product has to
// fit in 32 bits, which limits the frequency to below 65536 Hz.
uint32_t step_for(uint32_t frequency_hz) { return frequency_hz * 0x10000 / rate_hz; }

Instrument drum(const char* name, uint16_t flags, uint8_t volume, std::vector<uint8_t> data) {
    Instrument i;
    i.name = name;
    i.flags = flags;
    i.volume = volume;
    i.rate = static_cast<uint16_t>(rate_hz);
    i.data = std::move(data);
    return i;
}

Instrument looped(const char* name, uint16_t flags, uint8_t volume, std::vector<uint8_t> data) {
    Instrument i = drum(name, flags | flag::flag_looped, volume, std::move(data));
    // Taken from `i.data` because `data` has been moved from by now. The loop start keeps its
    // default of 0, so the whole sample repeats.
    i.loop_end = static_cast<uint32_t>(i.data.size());
    return i;
}

// A sine of 3345 samples, a fifth of a second. Its first step is 176 + 509 = 685, about 175 Hz,
// and sinks towards the fixed 45 Hz as the sweep dies away.
Instrument kick() {
    std::vector<uint8_t> data;
    Decay sweep(65405, step_for(130));  // the pitch falls quickly ...
    Decay level(65487);                 // ... and the level more slowly
    uint32_t phase = 0;
    for (uint32_t i = 0; i < rate_hz / 5; ++i) {
        data.push_back(to_signed8(scale(sine(phase), level.step())));
        // The sum may wrap at 32 bits without a click, since the wave functions look only at the
        // low 16 bits.
        phase += step_for(45) + sweep.step();
    }
    // Stored delta-coded: the kit undoes it when the sample is handed over.
    return drum("kick", flag::flag_signed | flag::flag_delta, 64, dsmf::delta_encode(data));
}

Instrument snare() {
    std::vector<uint8_t> data;
    Noise noise;
    Decay rattle(65458);
    Decay body(65405);
    uint32_t phase = 0;
    for (uint32_t i = 0; i < rate_hz * 18 / 100; ++i) {
        // At full level the two parts could add up to 24576 + 16384 = 40960, beyond 16 bits;
        // to_signed8() clips such peaks to the byte range.
        const int32_t level = scale(noise.next(), rattle.step()) * 3 / 4 + scale(sine(phase), body.step()) / 2;
        data.push_back(to_signed8(level));
        phase += step_for(180);
    }
    return drum("snare", flag::flag_signed, 56, std::move(data));
}

Instrument hihat() {
    std::vector<uint8_t> data;
    Noise noise;
    Decay level(65275);
    int32_t last = 0;
    for (uint32_t i = 0; i < rate_hz * 6 / 100; ++i) {
        const int32_t now = noise.next();
        // The difference of neighbouring noise values drops the low frequencies and leaves the
        // hiss. It can span twice the range of one value, hence the halving. Flipping the top bit
        // turns a signed byte into an unsigned one, with silence at 0x80, to match the missing
        // flag_signed.
        data.push_back(static_cast<uint8_t>(to_signed8(scale(now - last, level.step()) / 2) ^ 0x80));
        last = now;
    }
    return drum("hihat", 0, 40, std::move(data));  // unsigned bytes
}

Instrument bass() {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < cycle_samples; ++i) {
        const uint32_t phase = i * cycle_step;
        data.push_back(to_signed8(saw(phase) / 2 + sine(phase) / 4));
    }
    return looped("bass", flag::flag_signed, 56, std::move(data));
}

// Two triangles a little apart in pitch: 64 and 65 cycles in one loop.
Instrument pad() {
    std::vector<uint8_t> data;
    const uint32_t samples = 64 * cycle_samples;
    for (uint32_t i = 0; i < samples; ++i) {
        const uint32_t a = i * cycle_step;
        // Works out to i * 1040 against i * 1024 for the first triangle. Over the 4096 samples
        // that is 65 whole cycles against 64, so both meet the loop point in phase and drift
        // through one full beat per pass. The product exceeds 32 bits near the end, hence the
        // 64-bit type.
        const uint32_t b = static_cast<uint32_t>(uint64_t{i} * 65 * 0x10000 / samples);
        data.push_back(to_signed8(triangle(a) * 3 / 8 + triangle(b) * 3 / 8));
    }
    return looped("pad", flag::flag_signed | flag::flag_delta, 40, dsmf::delta_encode(data));
}

Instrument lead() {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < cycle_samples; ++i) {
        const uint32_t phase = i * cycle_step;
        // The pulse is high for a quarter of the cycle, 16 samples of 64. A third of each wave
        // keeps the sum well below clipping.
        data.push_back(to_signed8(pulse(phase, 0x4000) / 3 + sine(phase) / 3));
    }
    return looped("lead", flag::flag_signed, 48, std::move(data));
}

Instrument chord_square() {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < cycle_samples; ++i) data.push_back(to_signed8(pulse(i * cycle_step, 0x8000) / 3));
    return looped("arp", flag::flag_signed, 36, std::move(data));
}

// Instruments, 1-based as the patterns name them.
enum : uint8_t { i_kick = 1, i_snare, i_hihat, i_bass, i_pad, i_lead, i_arp };
// Channels.
enum : uint8_t {
    // The values are indices into the channel_pan table in module_bytes(), whose 16 entries follow
    // this order, and the last one must stay below channel_count.
    c_kick,
    c_snare,
    c_hihat,
    c_bass,
    c_pad1,
    c_pad2,
    c_pad3,
    c_lead,
    c_arp,
    c_echo,
    c_bass_octave,
    c_counter,
    c_fx,
    c_loop,
    c_spare,
    c_shared,  // 15 shares its voice with the space-bar effect
};
// Effect commands.
enum : uint8_t {
    // Each value is the command number written to the file, so an entry put in the middle would
    // renumber those after it.
    arpeggio = 0x0,
    slide_up,
    slide_down,
    tone_portamento,
    vibrato,
    porta_volume_slide,
    vibrato_volume_slide,
    tremolo,
    balance,
    sample_offset,
    volume_slide,
    order_jump,
    set_volume,
    pattern_break,
    extended,
    set_speed,
};

// Note numbers: 49 is middle C, twelve to an octave.
constexpr uint8_t note(int semitone, int octave) { return static_cast<uint8_t>(49 + 12 * (octave - 4) + semitone); }
// Semitones above C, as note() takes them: note(A, 4) is 49 + 0 + 9 = 58 and note(E, 5) is 49 + 12
// + 4 = 65.
constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11;

struct Chord {
    uint8_t root;           // bass note
    uint8_t tones[3];       // pad notes
    uint8_t arpeggio_step;  // 0xXY: the third and the fifth above the root
};
// A minor, F, C, G: sixteen rows each.
constexpr Chord chords[4] = {
    {note(A, 2), {note(A, 3), note(C, 4), note(E, 4)}, 0x37},
    {note(F, 2), {note(F, 3), note(A, 3), note(C, 4)}, 0x47},
    {note(C, 3), {note(G, 3), note(C, 4), note(E, 4)}, 0x47},
    {note(G, 2), {note(G, 3), note(B, 3), note(D, 4)}, 0x47},
};

// Collects one pattern with at most one event per row and channel. Notes, volumes and effects can
// therefore be set in separate calls and in either order, while a second effect on the same cell
// replaces the first. Rows must be 0 to 63, as they index the pattern directly.
class Score {
public:
    void play(int row, uint8_t channel, uint8_t n, uint8_t instrument, std::optional<uint8_t> volume = {}) {
        at(row, channel).note = n;
        at(row, channel).instrument = instrument;
        // Left alone when no volume is given, so one set earlier on this cell survives.
        if (volume) at(row, channel).volume = volume;
    }
    void effect(int row, uint8_t channel, uint8_t command, uint8_t parameter) {
        at(row, channel).command = command;
        at(row, channel).parameter = parameter;
    }
    void volume(int row, uint8_t channel, uint8_t v) { at(row, channel).volume = v; }
    // Moves the pattern out, so it is the last call to make on a Score.
    Pattern take() { return std::move(pattern_); }

private:
    // The reference is good only until the next event is added to the same row, since that may
    // move the row's storage; callers use it at once.
    Event& at(int row, uint8_t channel) {
        std::vector<Event>& events = pattern_.rows[static_cast<size_t>(row)];
        for (Event& e : events) {
            if (e.channel == channel) return e;
        }
        Event& e = events.emplace_back();
        e.channel = channel;
        return e;
    }
    Pattern pattern_;
};

void pads(Score& s) {
    for (int c = 0; c < 4; ++c) {
        for (int v = 0; v < 3; ++v) s.play(c * 16, static_cast<uint8_t>(c_pad1 + v), chords[c].tones[v], i_pad, 40);
    }
}

void hats(Score& s, int every) {
    // Rows divisible by 4 are accented. With `every` at 2 the volumes alternate 48 and 28; with 4
    // every hit is 48.
    for (int row = 0; row < 64; row += every) s.play(row, c_hihat, note(C, 4), i_hihat, row % 4 == 0 ? 48 : 28);
}

void beat(Score& s) {
    for (int row = 0; row < 64; row += 4) s.play(row, c_kick, note(C, 4), i_kick);
    for (int row = 4; row < 64; row += 8) s.play(row, c_snare, note(C, 4), i_snare);
    for (int row = 2; row < 64; row += 4) s.play(row, c_shared, note(C, 5), i_hihat, 20);  // off-beat tick
}

void bass_line(Score& s) {
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 16; row += 2) {
            // Rows 6 and 14 of each chord jump an octave: for A minor the root 34 becomes 46.
            const bool up = row == 6 || row == 14;
            s.play(c * 16 + row, c_bass, static_cast<uint8_t>(chords[c].root + (up ? 12 : 0)), i_bass);
        }
        s.play(c * 16, c_bass_octave, static_cast<uint8_t>(chords[c].root + 12), i_bass, 24);
    }
}

void arpeggios(Score& s) {
    for (int c = 0; c < 4; ++c) {
        s.play(c * 16, c_arp, chords[c].tones[0], i_arp);
        // The command is repeated on all sixteen rows, but the note is struck only on the first,
        // where both share one event.
        for (int row = 0; row < 16; ++row) s.effect(c * 16 + row, c_arp, arpeggio, chords[c].arpeggio_step);
    }
}

// The tune over the four chords: row, note, and an effect where it sings.
struct Phrase {
    int row;
    // 0 for a row that only changes the effect on the note already sounding.
    uint8_t n;
    // Zero cannot mark a missing command, as it is the arpeggio.
    uint8_t command = 0xFF;  // none
    uint8_t parameter = 0;
};
constexpr Phrase melody[] = {
    {0, note(E, 5)},
    {4, note(D, 5)},
    {6, note(C, 5)},
    {8, note(A, 4)},
    {12, note(C, 5)},
    {14, note(D, 5)},
    {16, note(C, 5)},
    {20, 0, vibrato, 0x46},
    {22, 0, vibrato, 0x00},
    {24, note(A, 4)},
    {28, note(C, 5)},
    {32, note(E, 5)},
    {36, note(G, 5), tone_portamento, 0x20},
    {38, 0, tone_portamento, 0x00},
    {40, note(E, 5)},
    {44, note(D, 5)},
    {48, note(D, 5)},
    {52, note(B, 4)},
    {56, note(D, 5), vibrato_volume_slide, 0x02},
    {60, note(G, 4), volume_slide, 0x04},
};

void lead_line(Score& s, uint8_t channel, int delay_rows, uint8_t volume) {
    for (const Phrase& p : melody) {
        const int row = p.row + delay_rows;
        // Drops what a delay pushes past the end of the pattern. The last phrase is on row 60, so
        // the echo's three rows bring it to 63 and nothing is lost yet.
        if (row >= 64) continue;
        if (p.n != 0) s.play(row, channel, p.n, i_lead, volume);
        if (p.command != 0xFF) s.effect(row, channel, p.command, p.parameter);
    }
}

Pattern intro() {
    Score s;
    s.effect(0, c_fx, set_speed, 6);
    // On a row of its own because a cell holds one command and row 0 already sets the speed with
    // the same one.
    s.effect(1, c_fx, set_speed, 125);  // tempo
    pads(s);
    for (uint8_t v = c_pad1; v <= c_pad3; ++v) {
        // Has to follow pads(), which gives these cells volume 40; the swell starts from 8
        // instead.
        s.volume(0, v, 8);
        for (int row = 1; row < 12; ++row) s.effect(row, v, volume_slide, 0x10);  // swelling in
    }
    hats(s, 4);
    for (int c = 0; c < 4; ++c) s.play(c * 16, c_bass, chords[c].root, i_bass, 40);
    s.effect(56, c_bass, slide_up, 0x02);
    s.effect(60, c_bass, slide_down, 0x02);
    return s.take();
}

// The pad, the drums and the bass, as every pattern after the intro has them.
Score band() {
    Score s;
    pads(s);
    hats(s, 2);
    beat(s);
    bass_line(s);
    return s;
}

Pattern groove() {
    Score s = band();
    arpeggios(s);
    // Row 62 already has a hat from band(), so the command joins that event and keeps its note.
    s.effect(62, c_hihat, set_volume, 60);
    return s.take();
}

Pattern theme() {
    Score s = band();
    lead_line(s, c_lead, 0, 48);
    s.effect(48, c_pad1, tremolo, 0x44);
    s.effect(63, c_fx, pattern_break, 0x00);
    return s.take();
}

Pattern variation() {
    Score s = band();
    arpeggios(s);
    lead_line(s, c_lead, 0, 44);
    lead_line(s, c_echo, 3, 20);  // an echo, three rows behind, on the other side
    s.effect(0, c_echo, balance, 0xC0);
    s.effect(28, c_snare, sample_offset, 0x04);
    // Sets the same note that beat() put on this row, leaving the sample offset in place.
    s.play(28, c_snare, note(C, 4), i_snare);
    s.effect(36, c_hihat, extended, 0xC2);  // note cut after two ticks
    s.effect(44, c_snare, extended, 0xD3);  // note delay by three ticks
    s.effect(48, c_loop, extended, 0x60);   // loop start ...
    s.effect(55, c_loop, extended, 0x61);   // ... played twice
    s.play(60, c_spare, note(C, 4), i_snare, 32);
    s.effect(60, c_spare, extended, 0x93);  // retrigger every three ticks
    s.play(56, c_counter, note(A, 4), i_arp, 30);
    s.effect(57, c_counter, porta_volume_slide, 0x01);
    // The parameter is a position in the order list, where entry 1 is the groove.
    s.effect(63, c_fx, order_jump, 0x01);  // back to the groove, past the intro
    return s.take();
}
}  // namespace

std::vector<uint8_t> module_bytes() {
    dsmf::Module module;
    dsmf::Song& song = module.song;
    song.name = "Korvax interim module";
    song.channel_count = 16;
    song.amplification = 32;
    song.initial_speed = 6;
    song.initial_tempo = 125;
    // Balance 0 is left, 80h the middle, FFh right.
    song.channel_pan = {0x80, 0x80, 0x60, 0x80, 0x50, 0x80, 0xB0, 0x70, 0x98, 0xC0, 0x80, 0x60, 0x80, 0x80, 0xA0, 0x90};
    song.order_list = {0, 1, 2, 3};
    // Must keep the order of the i_ constants, which count from 1: kick() comes first because
    // i_kick is 1.
    module.instruments = {kick(), snare(), hihat(), bass(), pad(), lead(), chord_square()};
    // The order list names these by index from 0.
    module.patterns = {intro(), groove(), theme(), variation()};
    return dsmf::module_file(module);
}

std::vector<uint8_t> effect_bytes() {
    // A falling zap: a square wave sweeping down from 2400 Hz, fading out.
    constexpr uint32_t effect_rate_hz = 11025;
    std::vector<uint8_t> data;
    // The sweep comes on top of the fixed 300 Hz added below: the first step is 14266 + 1783 =
    // 16049, about 2700 Hz, and the pitch sinks towards 300 Hz over the 3307 samples.
    Decay pitch(65480, 2400 * 0x10000 / effect_rate_hz);
    Decay level(65520);
    uint32_t phase = 0;
    for (uint32_t i = 0; i < effect_rate_hz * 3 / 10; ++i) {
        // Doubling the phase puts the sine an octave above the square wave.
        const int32_t tone = pulse(phase, 0x8000) / 2 + sine(phase * 2) / 4;
        data.push_back(static_cast<uint8_t>(to_signed8(scale(tone, level.step())) ^ 0x80));  // unsigned 8-bit
        phase += pitch.step() + 300 * 0x10000 / effect_rate_hz;
    }
    return wave_file(effect_rate_hz, 1, 8, data);
}

}  // namespace tools::interim
