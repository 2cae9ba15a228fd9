/*
 * Converts a stereo stream from one sample rate to another by weighting the input frames around
 * each output time. The constructor tabulates the filter once; push and finish both go through
 * make, which produces output frames until the input held no longer suffices or, at the end, is
 * used up. input_ holds the frames from base_ up to frames_, and next_ carries the position from
 * one call to the next.
 */
#include "web/sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace web {

namespace {
constexpr int phases = 256;          // table steps between two input frames, interpolated between
constexpr int most_half_width = 64;  // 128 taps
constexpr double lookahead_s = 0.004;
constexpr double kaiser_beta = 7.86;  // 80 dB down

// Sums the power series of the Bessel function I0, each term made from the one before: for x = 2
// the sum runs 1, 2, 2.25, 2.278. It stops once a term is too small to change the sum.
double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}
}  // namespace

SincResampler::SincResampler(double input_rate_hz, double output_rate_hz)
    : half_width_(std::clamp(static_cast<int>(lookahead_s * input_rate_hz), 4, most_half_width)),
      step_(input_rate_hz / output_rate_hz),
      weights_(2 * static_cast<size_t>(half_width_)) {
    // Cut off below the lower rate's half, further below for the slowest inputs, as their filter is shorter.
    const double band = std::min(1.0, 1 / step_) * (half_width_ >= 32 ? 0.45 : 0.40);
    const int taps = 2 * half_width_;
    // The one extra entry is for interpolation, which reads the entry after the last step.
    table_.resize(static_cast<size_t>(taps) * phases + 1);
    const double window_scale = 1 / bessel_i0(kaiser_beta);
    for (size_t i = 0; i < table_.size(); ++i) {
        const double t = static_cast<double>(i) / phases - half_width_;
        const double x = 2 * band * t;
        // The centre of the filter would be 0 / 0, so its limit 1 is put in.
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = t / half_width_;
        const double window = std::abs(r) >= 1 ? 0 : bessel_i0(kaiser_beta * std::sqrt(1 - r * r)) * window_scale;
        table_[i] = static_cast<float>(2 * band * sinc * window);
    }
}

void SincResampler::push(std::span<const float> stereo, std::vector<float>& out) {
    input_.insert(input_.end(), stereo.begin(), stereo.end());
    // The span must hold whole left and right pairs, or input_ and frames_ would no longer agree.
    frames_ += stereo.size() / 2;
    make(false, out);
}

void SincResampler::finish(std::vector<float>& out) { make(true, out); }

void SincResampler::make(bool ended, std::vector<float>& out) {
    const int taps = 2 * half_width_;
    for (;; ++next_) {
        // Multiplied afresh from the frame number rather than added up, so rounding errors do not
        // pile up over a long stream.
        const double x = static_cast<double>(next_) * step_;
        const auto centre = static_cast<int64_t>(std::floor(x));
        // Frame centre + half_width_ is the furthest one read: with a half width of 64, the first
        // output waits for 65 input frames. Once ended, output goes on while its time lies before
        // the input's end.
        if (ended ? x >= static_cast<double>(frames_) : centre + half_width_ >= static_cast<int64_t>(frames_)) break;
        // Tap m reads input frame centre - half_width + 1 + m, at distance d + half_width - 1 - m.
        const double position = (x - static_cast<double>(centre)) * phases;
        // From 44100 to 48000 Hz, output frame 1 stands at 0.91875, so position is 235.2: phase
        // 235, fraction 0.2.
        const auto phase = static_cast<size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(phase));
        for (int m = 0; m < taps; ++m) {
            const size_t at = static_cast<size_t>(taps - 1 - m) * phases + phase;
            weights_[static_cast<size_t>(m)] = table_[at] + (table_[at + 1] - table_[at]) * fraction;
        }
        float left = 0, right = 0;
        const int64_t first = centre - half_width_ + 1;
        // The taps that reach input frames held, in the same order as ever: the same sums.
        const int from = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(base_) - first, 0, taps));
        // Taps before the first input frame or past the last are skipped, which counts those
        // frames as silence.
        const int to = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(frames_) - first, 0, taps));
        const float* frame = input_.data() + 2 * (first + from - static_cast<int64_t>(base_));
        for (int m = from; m < to; ++m, frame += 2) {
            left += frame[0] * weights_[static_cast<size_t>(m)];
            right += frame[1] * weights_[static_cast<size_t>(m)];
        }
        out.push_back(left);
        out.push_back(right);
    }
    // What no later output frame reaches is let go.
    const int64_t keep_from = static_cast<int64_t>(std::floor(static_cast<double>(next_) * step_)) - half_width_ + 1;
    if (keep_from > static_cast<int64_t>(base_)) {
        // A large step can put keep_from beyond the input held; the limit keeps base_ the number
        // of the first frame in input_.
        const uint64_t drop = std::min<uint64_t>(static_cast<uint64_t>(keep_from) - base_, input_.size() / 2);
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(2 * drop));
        base_ += drop;
    }
}

}  // namespace web
