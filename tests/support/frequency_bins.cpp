/*
 * Measures what lies above a frequency limit in stereo audio against a tone it should contain. One
 * side's samples are windowed and transformed into bin magnitudes, then the strongest bins of two
 * frequency ranges are compared. The magnitudes are left unscaled, which cancels in the ratio.
 */
#include "support/frequency_bins.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace test {

namespace {
// Power series of the modified Bessel function I0: term k is (x/2)^k / k!, squared and summed.
double bessel0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= x / (2 * k);
        sum += term * term;
    }
    return sum;
}
}  // namespace

std::vector<double> kaiser_spectrum(std::span<const int16_t> stereo, size_t first_frame, int side) {
    constexpr int n = kaiser_spectrum_size;
    constexpr double beta = 20;
    std::vector<double> in(n, 0.0);
    std::vector<fftw_complex> out(n / 2 + 1);
    // FFTW_ESTIMATE leaves `in` untouched, so its zeros still stand for frames past the end of the
    // audio.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = 2 * (first_frame + i) + static_cast<size_t>(side);
        // Runs from -1 to 1 across the window; the max below keeps rounding from making the root's
        // argument negative.
        const double r = 2.0 * static_cast<double>(i) / (n - 1) - 1;
        if (at < stereo.size())
            in[i] = stereo[at] * bessel0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel0(beta);
    }
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitudes(n / 2 + 1);
    for (size_t k = 0; k < magnitudes.size(); ++k) magnitudes[k] = std::hypot(out[k][0], out[k][1]);
    return magnitudes;
}

double level_above_db(const std::vector<double>& spectrum, double rate_hz, double hz, double width_hz,
                      double above_hz) {
    double tone = 0;
    double above = 0;
    for (size_t k = 1; k < spectrum.size(); ++k) {
        const double bin_hz = static_cast<double>(k) * rate_hz / kaiser_spectrum_size;
        if (std::abs(bin_hz - hz) < width_hz) tone = std::max(tone, spectrum[k]);
        if (bin_hz > above_hz) above = std::max(above, spectrum[k]);
    }
    // Negative when the tone is stronger: a ratio of 0.001 gives -60 dB.
    return 20 * std::log10(above / tone);
}

}  // namespace test
