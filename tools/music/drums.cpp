// The drum kit and the noises.
#include <algorithm>
#include <array>

#include "tools/music/dsp.h"
#include "tools/music/instruments.h"

namespace tools::music {

namespace {
using namespace dsp;

// The kick, snare, clap, crash and looped noise are made at this rate; the tom sets a lower one of
// its own.
constexpr double drum_rate_hz = 22050;
constexpr double metal_rate_hz = 32000;  // the hats keep their top octave

// Six square waves at unrelated pitches, the metal of an analogue drum machine's cymbals.
class Metal {
public:
    Metal(double rate_hz, double pitch) {
        constexpr std::array<double, 6> hz = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        for (size_t i = 0; i < hz.size(); ++i) {
            step_[i] = hz[i] * pitch / rate_hz;
            // Harmonics stop at 0.45 of the sample rate, so that none folds back as a false tone.
            // At 32000 Hz and pitch 1, the 205.3 Hz square gets 14400 / 205.3, cut down to 70
            // harmonics.
            weights_[i] = saw_weights(static_cast<int>(0.45 / step_[i]));
        }
    }
    double next() {
        double sum = 0;
        for (size_t i = 0; i < phase_.size(); ++i) {
            // At a duty of 0.5 the two sawtooths inside pulse() cancel in their even harmonics,
            // which leaves a square wave.
            sum += pulse(phase_[i], 0.5, weights_[i]);
            phase_[i] += step_[i];
            // Phases only grow, so the cast drops the whole turns and keeps the phase in [0, 1).
            phase_[i] -= static_cast<double>(static_cast<int>(phase_[i]));
        }
        return sum / 6;
    }
    double rate_hz() const { return rate_hz_; }

private:
    double rate_hz_;
    std::array<double, 6> phase_{};
    std::array<double, 6> step_{};
    std::array<std::vector<double>, 6> weights_;
};

// A hi-hat or cymbal: metal and noise, the lows taken away, under an envelope.
std::vector<double> cymbal(double seconds, double rate_hz, double pitch, double low_cut_hz, double tau_s,
                           double noise_share, uint32_t seed) {
    Metal metal(rate_hz, pitch);
    Noise noise(seed);
    Filter cut1(low_cut_hz, 0.7, rate_hz);
    Filter cut2(low_cut_hz, 0.7, rate_hz);
    Filter ring(low_cut_hz * 1.4, 1.5, rate_hz);
    // Each call moves the oscillators, the noise and the filters on by one sample, so this relies
    // on render() asking for its samples in order.
    return render(seconds, rate_hz, [&](double t) {
        const double source = (1 - noise_share) * metal.next() + noise_share * noise.next();
        // Two high passes in a row fall off twice as steeply below the cut as one would.
        const double high = cut2.step(cut1.step(source).high).high;
        // The ring sits above the cut, at 9800 Hz for a cut of 7000 Hz, and adds a resonant peak
        // there.
        const double body = high + 0.6 * ring.step(high).band;
        const double attack = std::min(1.0, t / 0.0004);
        // The two shares add up to 1 at the start; the quarter that decays six times faster gives
        // the stroke its edge.
        return body * attack * (0.75 * decay(t, tau_s) + 0.25 * decay(t, tau_s / 6));
    });
}

// A one-shot played at note 49, where it sounds as made, its tail faded out.
dsmf::Instrument drum(const char* name, std::vector<double> w, double rate_hz) {
    // Fading comes before to_signed8(), which scales by the largest sample left after it.
    fade_out(w, w.size() / 5);
    return one_shot(name, tuning::rate_for_note(rate_hz, 49), to_signed8(w, 0.99));
}
}  // namespace

dsmf::Instrument make_kick() {
    Noise noise(7);
    Filter click(2500, 0.7, drum_rate_hz);
    double phase = 0;
    return drum("kick",
                render(0.34, drum_rate_hz,
                       [&](double t) {
                           // The pitch falls from a knock to a low boom; the level falls more slowly.
                           const double hz = 47 + 120 * decay(t, 0.04) + 300 * decay(t, 0.005);
                           // The pitch changes at every sample, so the phase is summed step by
                           // step. The frequency starts at 47 + 120 + 300 = 467 Hz and settles
                           // towards 47 Hz.
                           phase += hz / drum_rate_hz;
                           const double body = sin_turns(phase) * decay(t, 0.17) * std::min(1.0, t / 0.0006);
                           const double knock = click.step(noise.next()).band * decay(t, 0.003) * 0.8;
                           // Dividing by saturate(2.2) brings an input of 1 back to a level of 1
                           // after the overdrive.
                           return saturate(2.2 * (body + knock)) / saturate(2.2);
                       }),
                drum_rate_hz);
}

dsmf::Instrument make_snare() {
    Noise noise(23);
    Filter low_cut(1600, 0.7, drum_rate_hz);
    Filter high_cut(9000, 0.7, drum_rate_hz);
    double phase1 = 0;
    double phase2 = 0;
    return drum("snare",
                render(0.30, drum_rate_hz,
                       [&](double t) {
                           // Both skin tones start sharp and drop: this one from 182 * 1.3 = 236.6
                           // Hz to 182 Hz, the other from 393.6 Hz to 328 Hz.
                           phase1 += 182 * (1 + 0.3 * decay(t, 0.012)) / drum_rate_hz;
                           phase2 += 328 * (1 + 0.2 * decay(t, 0.010)) / drum_rate_hz;
                           const double skin =
                               0.6 * sin_turns(phase1) * decay(t, 0.05) + 0.3 * sin_turns(phase2) * decay(t, 0.03);
                           const double wires = high_cut.step(low_cut.step(noise.next()).high).low;
                           const double rattle = wires * (0.8 * decay(t, 0.09) + 0.5 * decay(t, 0.012));
                           // The half-millisecond ramp, about 11 samples, starts the wave from
                           // zero, so that the noise does not open with a click.
                           return saturate(1.6 * (skin + rattle) * std::min(1.0, t / 0.0005));
                       }),
                drum_rate_hz);
}

dsmf::Instrument make_clap() {
    Noise noise(41);
    Filter band(1150, 1.4, drum_rate_hz);
    Filter low_cut(500, 0.7, drum_rate_hz);
    constexpr std::array<double, 4> hands_s = {0.0, 0.011, 0.020, 0.032};  // four hands, not quite together
    return drum("clap",
                render(0.30, drum_rate_hz,
                       [&](double t) {
                           double level = 0;
                           for (double at : hands_s) {
                               // Taking the loudest hand instead of the sum keeps overlapping
                               // claps from piling up. At 0.012 s the second hand gives
                               // exp(-0.25), about 0.78, and the first only 0.05, so the level is
                               // 0.78.
                               if (t >= at) level = std::max(level, decay(t - at, 0.004));
                           }
                           // The tail begins with the last hand but lower, and takes over about
                           // 2.5 ms later, once that hand's quick decay has dropped beneath it.
                           if (t >= hands_s.back()) level = std::max(level, 0.55 * decay(t - hands_s.back(), 0.075));
                           // The filters run at every sample, even where the level is near zero,
                           // so their state carries on unbroken between the claps.
                           const double source = low_cut.step(noise.next()).high;
                           return band.step(source).band * level;
                       }),
                drum_rate_hz);
}

dsmf::Instrument make_closed_hat() {
    return drum("closed hat", cymbal(0.07, metal_rate_hz, 1.0, 7000, 0.014, 0.45, 5), metal_rate_hz);
}

dsmf::Instrument make_open_hat() {
    // The envelope is still near 0.05 after 0.42 s, so the fade in drum() is what brings the end
    // to silence.
    return drum("open hat", cymbal(0.42, metal_rate_hz, 1.0, 6500, 0.15, 0.45, 6), metal_rate_hz);
}

dsmf::Instrument make_crash() {
    return drum("crash", cymbal(1.30, drum_rate_hz, 1.9, 3800, 0.42, 0.6, 8), drum_rate_hz);
}

dsmf::Instrument make_tom() {
    constexpr double rate_hz = 16000;
    Noise noise(77);
    Filter stick(1800, 0.8, rate_hz);
    double phase = 0;
    return drum("tom",
                render(0.40, rate_hz,
                       [&](double t) {
                           // The pitch drops from 98 * 1.6 = 156.8 Hz towards 98 Hz.
                           phase += 98 * (1 + 0.6 * decay(t, 0.05)) / rate_hz;
                           const double body = sin_turns(phase) * decay(t, 0.16);
                           const double hit = stick.step(noise.next()).band * decay(t, 0.004) * 0.5;
                           return saturate(1.5 * (body + hit) * std::min(1.0, t / 0.0005));
                       }),
                rate_hz);
}

// Noise whose loop joins without a seam: the filter runs over the loop twice
// and the second pass, which starts in the state the first one ended in, is kept.
dsmf::Instrument make_noise() {
    constexpr size_t loop_samples = 8192;
    Noise noise(99);
    std::vector<double> raw(loop_samples);
    // The noise is drawn once and kept, because both passes must filter the same samples for the
    // loop's end to lead into its start.
    for (double& v : raw) v = noise.next();
    Filter tone(5200, 0.6, drum_rate_hz);
    DcBlock dc;
    std::vector<double> w(loop_samples);
    for (int pass = 0; pass < 2; ++pass) {
        // One pass is enough to settle the slowest state: the DC block keeps 0.999 of its output
        // per sample, which leaves about 0.0003 after 8192.
        for (size_t i = 0; i < loop_samples; ++i) w[i] = dc.step(tone.step(raw[i]).low);
    }
    // The loop covers the whole sample, so there is no fade here; it would be heard as a dip on
    // every round.
    return looped("noise", tuning::rate_for_note(drum_rate_hz, 49), to_signed8(w, 0.95), 0);
}

}  // namespace tools::music
