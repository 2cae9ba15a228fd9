#pragma once

#include <cstdint>
#include <vector>

#include "tools/sound/dsmf_writer.h"

// The module's instruments, synthesised: drums and noises in drums.cpp,
// pitched instruments in tones.cpp. Note numbers follow the kit: 49 is
// middle C (C-4), twelve to an octave.
namespace tools::music {

// Instrument numbers as the patterns give them (1-based).
namespace inst {
enum : uint8_t {
    kick = 1,
    snare,
    clap,
    closed_hat,
    open_hat,
    crash,
    tom,
    noise,  // a looped noise for risers and wind
    bass,   // a resonant sawtooth whose brightness falls over its first cycles
    sub_bass,
    lead,  // three sawtooths a little apart
    chip,  // a pulse whose width sweeps: the arpeggio chords
    pad,   // a string ensemble
    choir,
    bell,
    pluck,
    stab,  // a power chord: root, fifth and octaves
    count = stab,
};
}  // namespace inst

// How many octaves above its written note an instrument sounds. The tunes
// are written in the kit's lower octaves, where its period table (like
// ProTracker's) lies closest to equal temperament, and the instruments'
// rates lift them back up.
int octaves_up(uint8_t instrument);
// The note to write for an instrument to sound `note`.
uint8_t written(uint8_t instrument, int note);

// Every instrument, in number order.
std::vector<dsmf::Instrument> all_instruments();

// How the instruments are made and tuned, shared by the two files that make them.
namespace tuning {
constexpr double middle_c_hz = 261.6255653;
constexpr int middle_c_note = 49;
// Hz of a note, equal temperament.
double note_hz(int note);
// The rate at which note 49 plays a loop of `cycle_samples` samples per
// cycle at middle C, or `octaves` octaves above it.
uint16_t rate_for_cycle(int cycle_samples, int octaves = 0);
// The rate that plays a one-shot made at `made_at_hz`, pitched at
// `base_note`, in tune (or `octaves` octaves above the note written).
uint16_t rate_for_note(double made_at_hz, int base_note, int octaves = 0);
}  // namespace tuning

// One-shot and looped instruments from their samples (signed bytes).
dsmf::Instrument one_shot(const char* name, uint16_t rate_hz, std::vector<uint8_t> data);
dsmf::Instrument looped(const char* name, uint16_t rate_hz, std::vector<uint8_t> data, uint32_t loop_start);

dsmf::Instrument make_kick();
dsmf::Instrument make_snare();
dsmf::Instrument make_clap();
dsmf::Instrument make_closed_hat();
dsmf::Instrument make_open_hat();
dsmf::Instrument make_crash();
dsmf::Instrument make_tom();
dsmf::Instrument make_noise();
dsmf::Instrument make_bass();
dsmf::Instrument make_sub_bass();
dsmf::Instrument make_lead();
dsmf::Instrument make_chip();
dsmf::Instrument make_pad();
dsmf::Instrument make_choir();
dsmf::Instrument make_bell();
dsmf::Instrument make_pluck();
dsmf::Instrument make_stab();

}  // namespace tools::music
