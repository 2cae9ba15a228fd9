// The pitched instruments. Looped ones are made of whole cycles, so that
// their loops join without a seam: a loop of k cycles of one voice holds
// k - 1 or k + 1 cycles of its detuned companions, which is what makes them
// beat against each other. Harmonics stop short of half the sample rate,
// so that nothing folds back when the kit plays a note.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/music/dsp.h"
#include "tools/music/instruments.h"

namespace tools::music {

namespace {
using namespace dsp;

// One detuned voice of an ensemble: `cycles` cycles in the loop.
struct EnsembleVoice {
    int cycles;
    double level;
    double phase;  // turns at the start
};

// A loop of `loop_samples` samples of sawtooth voices, each softened above harmonic `corner`.
std::vector<double> saw_ensemble(size_t loop_samples, const std::vector<EnsembleVoice>& voices, double corner) {
    std::vector<std::vector<double>> weights;
    for (const EnsembleVoice& v : voices) {
        const int harmonics = static_cast<int>(0.45 * static_cast<double>(loop_samples) / v.cycles);
        weights.push_back(saw_weights(harmonics, corner));
    }
    std::vector<double> w(loop_samples);
    for (size_t i = 0; i < loop_samples; ++i) {
        const double position = static_cast<double>(i) / static_cast<double>(loop_samples);
        for (size_t k = 0; k < voices.size(); ++k) {
            w[i] += voices[k].level * harmonic_sum(voices[k].phase + voices[k].cycles * position, weights[k]);
        }
    }
    return w;
}

// A fade-in of `attack` samples taken from the start of a loop, followed by
// the loop itself from where the fade ends: the loop starts at `attack`.
std::vector<double> with_attack(const std::vector<double>& loop, size_t attack) {
    std::vector<double> w(attack + loop.size());
    for (size_t i = 0; i < w.size(); ++i) w[i] = loop[i % loop.size()];
    for (size_t i = 0; i < attack; ++i) {
        const double s = sin_turns(0.25 * static_cast<double>(i) / static_cast<double>(attack));
        w[i] *= s * s;
    }
    return w;
}

// Levels that fall off from the middle voice: an ensemble of `count` voices, `spread` cycles apart.
std::vector<EnsembleVoice> ensemble(int middle_cycles, int count, int spread) {
    std::vector<EnsembleVoice> voices;
    constexpr std::array<double, 7> phases = {0.0, 0.37, 0.71, 0.13, 0.53, 0.89, 0.29};
    for (int k = 0; k < count; ++k) {
        const int offset = (k - count / 2) * spread;
        const double level = offset == 0 ? 1.0 : 0.75;
        voices.push_back({middle_cycles + offset, level, phases[static_cast<size_t>(k) % phases.size()]});
    }
    return voices;
}
}  // namespace

// A resonant low pass closing over the first 32 cycles, then one cycle
// looped: bright at the start of a note and dark after it. A sample offset
// of 1 (256 bytes, four cycles) or more starts a note further down the sweep.
dsmf::Instrument make_bass() {
    constexpr int cycle = 64;
    constexpr int sweep_cycles = 32;
    std::vector<double> w(static_cast<size_t>(cycle * (sweep_cycles + 1)));
    for (size_t i = 0; i < w.size(); ++i) {
        const double at = std::min(static_cast<double>(i) / cycle, static_cast<double>(sweep_cycles));
        const double corner = 3.2 + 24.0 * decay(at, 5.5);
        const double q = 2.2;
        double sum = 0;
        const double phase = static_cast<double>(i % cycle) / cycle;
        for (int h = 1; h <= 28; ++h) {
            const double r = h / corner;
            const double response = 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
            const double shape = (h % 2 == 1 ? 1.0 : 0.55) / h;  // half way to a square wave
            sum += shape * response * sin_turns(h * phase);
        }
        w[i] = sum * (0.72 + 0.28 * decay(at, 6.0));
    }
    return looped("bass", tuning::rate_for_cycle(cycle), to_signed8(w, 0.99),
                  static_cast<uint32_t>(cycle * sweep_cycles));
}

dsmf::Instrument make_sub_bass() {
    constexpr int cycle = 64;
    std::vector<double> w(cycle);
    for (int i = 0; i < cycle; ++i) {
        const double phase = static_cast<double>(i) / cycle;
        w[static_cast<size_t>(i)] = sin_turns(phase) + 0.18 * sin_turns(2 * phase) + 0.06 * sin_turns(3 * phase);
    }
    return looped("sub bass", tuning::rate_for_cycle(cycle), to_signed8(w, 0.99), 0);
}

// Three sawtooths and a square, 24 samples to the cycle: the tune.
dsmf::Instrument make_lead() {
    constexpr int cycle = 24;
    constexpr int cycles = 150;
    std::vector<EnsembleVoice> voices = ensemble(cycles, 3, 1);
    std::vector<double> w = saw_ensemble(static_cast<size_t>(cycle * cycles), voices, 8);
    const std::vector<double> saw = saw_weights(10);
    for (size_t i = 0; i < w.size(); ++i) {
        const double phase = static_cast<double>(i) / cycle;
        w[i] += 0.35 * pulse(phase + 0.2, 0.5, saw);
    }
    return looped("lead", tuning::rate_for_cycle(cycle, octaves_up(inst::lead)), to_signed8(w, 0.99), 0);
}

// A pulse whose width swings from a square to a narrow pulse and back over
// its loop of 128 cycles: the chords played as arpeggios.
dsmf::Instrument make_chip() {
    constexpr int cycle = 32;
    constexpr int cycles = 128;
    const std::vector<double> saw = saw_weights(14);
    std::vector<double> w(static_cast<size_t>(cycle * cycles));
    for (size_t i = 0; i < w.size(); ++i) {
        const double along = static_cast<double>(i) / static_cast<double>(w.size());
        const double duty = 0.5 - 0.34 * (0.5 - 0.5 * cos_turns(along));
        w[i] = pulse(static_cast<double>(i) / cycle, duty, saw);
    }
    return looped("chip", tuning::rate_for_cycle(cycle, octaves_up(inst::chip)), to_signed8(w, 0.99), 0);
}

// Five sawtooths a little apart and one an octave up, soft in the highs.
dsmf::Instrument make_pad() {
    constexpr int cycle = 64;
    constexpr int cycles = 192;
    std::vector<EnsembleVoice> voices = ensemble(cycles, 5, 1);
    voices.push_back({2 * cycles + 1, 0.3, 0.61});
    const std::vector<double> loop = saw_ensemble(static_cast<size_t>(cycle * cycles), voices, 6);
    return looped("pad", tuning::rate_for_cycle(cycle), to_signed8(with_attack(loop, 2048), 0.99), 2048);
}

// Three voices sung on "aah": each harmonic weighted by the vowel's formants
// as they lie for middle C. A note far from it moves the formants with it.
dsmf::Instrument make_choir() {
    constexpr int cycle = 64;
    constexpr int cycles = 128;
    constexpr size_t loop_samples = static_cast<size_t>(cycle * cycles);
    struct Formant {
        double hz, level, width_hz;
    };
    constexpr std::array<Formant, 4> vowel = {
        {{780, 1.0, 130}, {1150, 0.55, 150}, {2500, 0.22, 220}, {3400, 0.1, 300}}};
    const std::vector<EnsembleVoice> voices = ensemble(cycles, 3, 1);
    std::vector<double> loop(loop_samples);
    for (const EnsembleVoice& v : voices) {
        const int harmonics = static_cast<int>(0.45 * static_cast<double>(loop_samples) / v.cycles);
        std::vector<double> weights(static_cast<size_t>(harmonics));
        for (int h = 1; h <= harmonics; ++h) {
            const double hz = h * tuning::middle_c_hz * v.cycles / cycles;
            double envelope = 0.03;
            for (const Formant& f : vowel) {
                const double d = (hz - f.hz) / f.width_hz;
                envelope += f.level / (1 + d * d);
            }
            weights[static_cast<size_t>(h - 1)] = envelope / std::sqrt(static_cast<double>(h));
        }
        for (size_t i = 0; i < loop_samples; ++i) {
            const double position = static_cast<double>(i) / static_cast<double>(loop_samples);
            loop[i] += v.level * harmonic_sum(v.phase + v.cycles * position, weights);
        }
    }
    return looped("choir", tuning::rate_for_cycle(cycle), to_signed8(with_attack(loop, 2048), 0.99), 2048);
}

// Struck partials, mostly harmonic with one a little sharp of the fourth,
// each dying away at its own pace. Made at C-6 and meant for notes around it.
dsmf::Instrument make_bell() {
    constexpr double rate_hz = 16000;
    constexpr int base_note = 73;
    const double hz = tuning::note_hz(base_note);
    struct Partial {
        double ratio, level, tau_s;
    };
    constexpr std::array<Partial, 5> partials = {
        {{1.0, 1.0, 0.50}, {2.0, 0.45, 0.28}, {3.0, 0.18, 0.18}, {4.07, 0.28, 0.09}, {5.0, 0.08, 0.06}}};
    std::vector<double> w = render(1.0, rate_hz, [&](double t) {
        double sum = 0;
        for (const Partial& p : partials) {
            if (p.ratio * hz < 0.45 * rate_hz) sum += p.level * decay(t, p.tau_s) * sin_turns(p.ratio * hz * t);
        }
        return sum * std::min(1.0, t / 0.0008);
    });
    fade_out(w, w.size() / 6);
    return one_shot("bell", tuning::rate_for_note(rate_hz, base_note, octaves_up(inst::bell)), to_signed8(w, 0.99));
}

// Two sawtooths through a low pass that closes quickly: a plucked synth, made at G-5.
dsmf::Instrument make_pluck() {
    constexpr double rate_hz = 22050;
    constexpr int base_note = 68;
    const double hz = tuning::note_hz(base_note);
    const int harmonics = static_cast<int>(0.45 * rate_hz / (hz * 1.006));
    const std::vector<double> saw = saw_weights(harmonics);
    Filter tone(6000, 1.3, rate_hz);
    std::vector<double> w = render(0.36, rate_hz, [&](double t) {
        tone.tune(650 + 7000 * decay(t, 0.045), 1.3, rate_hz);
        const double source = harmonic_sum(hz * t, saw) + harmonic_sum(hz * 1.006 * t + 0.4, saw);
        return tone.step(source).low * decay(t, 0.14) * std::min(1.0, t / 0.0006);
    });
    fade_out(w, w.size() / 6);
    return one_shot("pluck", tuning::rate_for_note(rate_hz, base_note, octaves_up(inst::pluck)), to_signed8(w, 0.99));
}

// A power chord (root, fifth, octave, the fifth above it and the root below)
// from paired sawtooths through a closing low pass, with a breath of noise.
dsmf::Instrument make_stab() {
    constexpr double rate_hz = 22050;
    constexpr int base_note = 58;
    constexpr std::array<int, 5> chord = {-12, -5, 0, 7, 12};
    std::vector<std::vector<double>> weights;
    for (int s : chord) {
        const double hz = tuning::note_hz(base_note + s) * 1.004;
        weights.push_back(saw_weights(static_cast<int>(0.45 * rate_hz / hz)));
    }
    Filter tone(8000, 0.9, rate_hz);
    Noise noise(3);
    std::vector<double> w = render(0.5, rate_hz, [&](double t) {
        double sum = 0;
        for (size_t k = 0; k < chord.size(); ++k) {
            const double hz = tuning::note_hz(base_note + chord[k]);
            sum += harmonic_sum(hz * t, weights[k]) + harmonic_sum(hz * 1.004 * t + 0.3, weights[k]);
        }
        tone.tune(1100 + 6500 * decay(t, 0.07), 0.9, rate_hz);
        const double breath = noise.next() * 2.0 * decay(t, 0.015);
        return tone.step(sum + breath).low * decay(t, 0.16) * std::min(1.0, t / 0.003);
    });
    fade_out(w, w.size() / 5);
    return one_shot("stab", tuning::rate_for_note(rate_hz, base_note), to_signed8(w, 0.99));
}

}  // namespace tools::music
