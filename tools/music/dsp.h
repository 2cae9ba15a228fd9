#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The building blocks of the synthesised instruments. Everything here uses
// only addition, multiplication, division, floor and square root of doubles
// (the library is built without contracted multiply-adds), never the
// platform's sine or exponential, so that every compiler and every machine
// makes the same samples bit for bit.
namespace tools::music::dsp {

constexpr double pi = 3.14159265358979323846;

double sin_turns(double turns);  // sin(2 pi turns)
double cos_turns(double turns);
double exp2(double x);
double exp(double x);
double tan_half_turns(double half_turns);  // tan(pi half_turns), for |half_turns| < 0.5
// A smooth saturation, tanh-like: odd, 1 at +infinity, slope 1 at 0.
double saturate(double x);

// exp(-t / tau): the level of an exponential decay after t seconds.
inline double decay(double t_s, double tau_s) { return exp(-t_s / tau_s); }
// The frequency ratio of a number of semitones.
inline double semitones(double count) { return exp2(count / 12.0); }

// White noise from a 32-bit xorshift, uniform in [-1, 1): the same on every run.
class Noise {
public:
    explicit Noise(uint32_t seed = 0x9E3779B9u) : state_(seed == 0 ? 1 : seed) {}
    double next();
    uint32_t next_bits();

private:
    uint32_t state_;
};

// A state-variable filter (topology-preserving, trapezoidal): low, band and
// high pass outputs of one second-order section.
class Filter {
public:
    struct Out {
        double low = 0;
        double band = 0;
        double high = 0;
    };
    Filter(double cutoff_hz, double q, double rate_hz) { tune(cutoff_hz, q, rate_hz); }
    void tune(double cutoff_hz, double q, double rate_hz);
    Out step(double in);

private:
    double g_ = 0;
    double k_ = 0;
    double a1_ = 0;
    double s1_ = 0;
    double s2_ = 0;
};

// A one-pole high pass: takes away what a synthesis leaves below a few hertz.
class DcBlock {
public:
    double step(double in);

private:
    double last_in_ = 0;
    double last_out_ = 0;
};

// A sum of harmonics: weights[h - 1] is the level of sin(2 pi h phase).
double harmonic_sum(double phase, const std::vector<double>& weights);
// A sawtooth's weights (1/h, falling from +1 to -1 over a cycle), softened
// above harmonic `corner` by a second-order low pass (0: not softened).
std::vector<double> saw_weights(int harmonics, double corner = 0);
// A band-limited pulse of the given duty from two of those sawtooths.
double pulse(double phase, double duty, const std::vector<double>& saw);

// `seconds` of samples at `rate_hz`: sample i is `at(i / rate_hz)`, asked for in order.
template <typename At>
std::vector<double> render(double seconds, double rate_hz, At at) {
    std::vector<double> wave(static_cast<size_t>(seconds * rate_hz));
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = at(static_cast<double>(i) / rate_hz);
    return wave;
}

// Scales the wave so that its largest magnitude is `peak` (0-1 of full scale)
// and rounds it to signed 8-bit sample bytes.
std::vector<uint8_t> to_signed8(const std::vector<double>& wave, double peak = 1.0);

// Fades the last `count` samples out to silence (a quarter sine), so that a one-shot ends without a click.
void fade_out(std::vector<double>& wave, size_t count);

}  // namespace tools::music::dsp
