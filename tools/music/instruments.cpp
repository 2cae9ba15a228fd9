/*
 * Wraps finished sample bytes as module instruments and works out the rates and note numbers that
 * keep them in tune. A looped instrument is a one-shot with loop fields added, so both pass the
 * same size check. The octaves an instrument's rate adds must agree with octaves_up(), since
 * written() takes the same number off the note.
 */
#include "tools/music/instruments.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "soundkit/records.h"
#include "tools/music/dsp.h"

namespace tools::music {

namespace tuning {
double note_hz(int note) { return middle_c_hz * dsp::semitones(note - middle_c_note); }

uint16_t rate_for_cycle(int cycle_samples, int octaves) {
    // A 64-sample cycle one octave up gives 261.6256 * 64 * 2, rounded to 33488. The result must
    // fit in 16 bits.
    return static_cast<uint16_t>(std::floor(middle_c_hz * cycle_samples * (1 << octaves) + 0.5));
}

uint16_t rate_for_note(double made_at_hz, int base_note, int octaves) {
    // A sound made at 22050 Hz and pitched at note 61 gets 11025, half the rate, so note 49 plays
    // it an octave lower.
    return static_cast<uint16_t>(
        std::floor(made_at_hz * dsp::semitones(middle_c_note - base_note + 12 * octaves) + 0.5));
}
}  // namespace tuning

namespace {
namespace flag = soundkit::sample_record;

void check(const dsmf::Instrument& i) {
    if (i.data.empty() || i.data.size() > 0xFFFF) {
        throw std::length_error(std::string("instrument ") + i.name + " must hold 1 to 65535 bytes");
    }
}
}  // namespace

dsmf::Instrument one_shot(const char* name, uint16_t rate_hz, std::vector<uint8_t> data) {
    dsmf::Instrument i;
    i.name = name;
    i.flags = flag::flag_signed;
    i.volume = 64;
    i.rate = rate_hz;
    i.data = std::move(data);
    check(i);
    return i;
}

dsmf::Instrument looped(const char* name, uint16_t rate_hz, std::vector<uint8_t> data, uint32_t loop_start) {
    dsmf::Instrument i = one_shot(name, rate_hz, std::move(data));
    i.flags |= flag::flag_looped;
    i.loop_start = loop_start;
    // The size is read from the instrument because data has been moved from by now.
    i.loop_end = static_cast<uint32_t>(i.data.size());
    return i;
}

int octaves_up(uint8_t instrument) {
    switch (instrument) {
    case inst::lead:
    case inst::chip:
    case inst::pluck:
        return 1;
    case inst::bell:
        return 2;
    default:
        return 0;
    }
}

uint8_t written(uint8_t instrument, int note) {
    // To sound note 70, the lead is written as 58 and the bell as 46.
    const int n = note - 12 * octaves_up(instrument);
    if (n < 1 || n > 96) throw std::out_of_range("note " + std::to_string(note) + " cannot be written");
    return static_cast<uint8_t>(n);
}

std::vector<dsmf::Instrument> all_instruments() {
    // In the order of the numbers in instruments.h.
    return {make_kick(), make_snare(), make_clap(), make_closed_hat(), make_open_hat(), make_crash(),
            make_tom(),  make_noise(), make_bass(), make_sub_bass(),   make_lead(),     make_chip(),
            make_pad(),  make_choir(), make_bell(), make_pluck(),      make_stab()};
}

}  // namespace tools::music
