/*
 * Compares the left and right sides of stereo audio by their short-time magnitude spectra and
 * returns one figure from 0 to 1. Differences and energies are summed over all windows and bins
 * before the single division, so loud passages weigh more than quiet ones.
 */
#include "support/side_difference.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace test {

double side_difference(std::span<const int16_t> stereo) {
    constexpr int window = 2048;
    constexpr int hop = 1024;
    constexpr int bins = window / 2 + 1;
    const size_t frames = stereo.size() / 2;
    std::vector<double> hann(window);
    // Dividing by window, not window - 1, makes windows half a length apart add up to exactly 1.
    for (int i = 0; i < window; ++i)
        hann[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / window);
    double* in = fftw_alloc_real(window);
    fftw_complex* out = fftw_alloc_complex(bins);
    fftw_plan plan = fftw_plan_dft_r2c_1d(window, in, out, FFTW_ESTIMATE);
    std::vector<double> left(bins);
    double difference = 0;
    double total = 0;
    // Whole windows only: 3072 frames give starts 0 and 1024, and fewer than 2048 give none.
    for (size_t start = 0; start + window <= frames; start += hop) {
        // Left goes first, as the right side's pass reads its stored magnitudes.
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < window; ++i) {
                in[i] = stereo[(start + static_cast<size_t>(i)) * 2 + static_cast<size_t>(side)] *
                        hann[static_cast<size_t>(i)];
            }
            fftw_execute(plan);
            for (int k = 0; k < bins; ++k) {
                const double magnitude = std::hypot(out[k][0], out[k][1]);
                if (side == 0) {
                    left[static_cast<size_t>(k)] = magnitude;
                } else {
                    const double l = left[static_cast<size_t>(k)];
                    // Magnitudes 3 and 1 add 4 here and 10 to the total, a ratio of 0.4.
                    difference += (l - magnitude) * (l - magnitude);
                    total += l * l + magnitude * magnitude;
                }
            }
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    // Silence has no energy to divide by and counts as equal.
    return total == 0 ? 0 : difference / total;
}

}  // namespace test
