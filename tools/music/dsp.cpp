/*
 * Computes sines and exponentials from short series, and builds on them the noise, filters and
 * harmonic sums that make a wave, then the steps that finish it as bytes. Cosine and tangent go
 * through sin_turns(), while decays and saturation go through exp2(). Noise, Filter and DcBlock
 * carry state from call to call, so they must be stepped once per sample and in order; the other
 * functions depend only on their arguments.
 */
#include "tools/music/dsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tools::music::dsp {

namespace {
constexpr double ln2 = 0.69314718055994530942;

// sin(x) for |x| <= pi / 2 by its Taylor series, to within 1e-13.
double sin_near_zero(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 8; ++n) {
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
}  // namespace

double sin_turns(double turns) {
    // The folds bring any angle within a quarter turn of zero, where the series is accurate: 0.7
    // becomes -0.3 and then -0.2, which has the same sine.
    double r = turns - std::floor(turns);  // [0, 1)
    if (r >= 0.5) r -= 1.0;                // [-0.5, 0.5)
    if (r > 0.25) r = 0.5 - r;             // sin is symmetric about a quarter turn
    if (r < -0.25) r = -0.5 - r;
    return sin_near_zero(2.0 * pi * r);
}

double cos_turns(double turns) { return sin_turns(turns + 0.25); }

double exp2(double x) {
    // Long decays may end in a plain 0, but a huge result is an error. Both limits stay inside the
    // range of a normal double.
    if (x < -1000) return 0;
    if (x > 1000) throw std::range_error("exp2 out of range");
    const double whole = std::floor(x);
    const double y = (x - whole) * ln2;  // e^y for y in [0, ln 2)
    double term = 1;
    double sum = 1;
    for (int n = 1; n <= 16; ++n) {
        term = term * y / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(whole));  // exact: a power of two
}

double exp(double x) { return exp2(x / ln2); }

double tan_half_turns(double half_turns) { return sin_turns(half_turns / 2) / cos_turns(half_turns / 2); }

double saturate(double x) {
    // Past 20 the result rounds to 1 in a double anyway, and stopping here keeps exp() from
    // throwing.
    if (x > 20) return 1;
    if (x < -20) return -1;
    const double e = exp(2 * x);
    return (e - 1) / (e + 1);
}

uint32_t Noise::next_bits() {
    // A nonzero state never becomes zero under these shifts, which is why the constructor replaces
    // a zero seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

double Noise::next() { return static_cast<double>(next_bits()) / 2147483648.0 - 1.0; }

void Filter::tune(double cutoff_hz, double q, double rate_hz) {
    // The tangent grows without bound at half the sample rate, so the cutoff is held at 0.49 of
    // it.
    g_ = tan_half_turns(std::min(cutoff_hz / rate_hz, 0.49));
    k_ = 1.0 / q;
    a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
}

Filter::Out Filter::step(double in) {
    const double v1 = a1_ * (s1_ + g_ * (in - s2_));
    const double v2 = s2_ + g_ * v1;
    // Both outputs are worked out from the old states before either state moves on.
    s1_ = 2 * v1 - s1_;
    s2_ = 2 * v2 - s2_;
    return {v2, v1, in - k_ * v1 - v2};
}

double DcBlock::step(double in) {
    last_out_ = in - last_in_ + 0.999 * last_out_;
    last_in_ = in;
    return last_out_;
}

double harmonic_sum(double phase, const std::vector<double>& weights) {
    // sin(h x) by rotation: one sine and cosine per call, then a product per harmonic.
    const double s1 = sin_turns(phase);
    const double c1 = cos_turns(phase);
    double s = 0;
    double c = 1;
    double sum = 0;
    for (double w : weights) {
        // The cosine's update still needs the old sine, so the new one waits in next_s.
        const double next_s = s * c1 + c * s1;
        c = c * c1 - s * s1;
        s = next_s;
        sum += w * s;
    }
    return sum;
}

std::vector<double> saw_weights(int harmonics, double corner) {
    std::vector<double> w(static_cast<size_t>(std::max(harmonics, 0)));
    for (int h = 1; h <= harmonics; ++h) {
        double level = 2.0 / (pi * h);
        if (corner > 0) {
            const double r = h / corner;
            level /= std::sqrt(1 + r * r * r * r);
        }
        w[static_cast<size_t>(h - 1)] = level;
    }
    return w;
}

double pulse(double phase, double duty, const std::vector<double>& saw) {
    return harmonic_sum(phase, saw) - harmonic_sum(phase - duty, saw);
}

std::vector<uint8_t> to_signed8(const std::vector<double>& wave, double peak) {
    double largest = 0;
    for (double v : wave) largest = std::max(largest, std::abs(v));
    // A silent wave gets a scale of 0 instead of a division by zero.
    const double scale = largest > 0 ? 127.0 * peak / largest : 0;
    std::vector<uint8_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        const double level = std::clamp(std::floor(wave[i] * scale + 0.5), -128.0, 127.0);
        out[i] = static_cast<uint8_t>(static_cast<int8_t>(level));
    }
    return out;
}

void fade_out(std::vector<double>& wave, size_t count) {
    count = std::min(count, wave.size());
    const size_t first = wave.size() - count;
    // The last sample is multiplied by the cosine of a quarter turn, which is zero.
    for (size_t i = 0; i < count; ++i) wave[first + i] *= cos_turns(0.25 * static_cast<double>(i + 1) / count);
}

}  // namespace tools::music::dsp
