// The space-bar effect: a laser zap falling from 2.6 kHz, a two-note chime
// above it and two echoes, 0.6 seconds of 8-bit sound at 22050 Hz.
#include <algorithm>
#include <array>

#include "common/wave_writer.h"
#include "tools/music/dsp.h"
#include "tools/music/music.h"

namespace tools::music {

namespace {
using namespace dsp;
constexpr double rate_hz = 22050;
constexpr double peak = 0.6;  // of full scale: over the music, not through it

std::vector<double> zap_and_chime() {
    double phase = 0;
    std::vector<double> w = render(0.6, rate_hz, [&](double t) {
        const double hz = 160 + 2440 * decay(t, 0.07);
        phase += hz / rate_hz;
        const double zap = sin_turns(phase + 0.25 * sin_turns(2 * phase)) * decay(t, 0.11) * std::min(1.0, t / 0.002);
        double chime = 0;
        if (t >= 0.03) {
            constexpr std::array<double, 2> hz_chime = {1975.5, 2637.0};  // B-6 and E-7
            for (double f : hz_chime) chime += 0.35 * sin_turns(f * (t - 0.03)) * decay(t - 0.03, 0.15);
        }
        return zap + chime;
    });
    // Two echoes, each softer.
    std::vector<double> out = w;
    constexpr std::array<double, 2> delays_s = {0.085, 0.17};
    constexpr std::array<double, 2> gains = {0.42, 0.18};
    for (size_t k = 0; k < delays_s.size(); ++k) {
        const size_t d = static_cast<size_t>(delays_s[k] * rate_hz);
        for (size_t i = d; i < out.size(); ++i) out[i] += gains[k] * w[i - d];
    }
    fade_out(out, out.size() / 5);
    return out;
}
}  // namespace

std::vector<uint8_t> effect_bytes() {
    std::vector<uint8_t> data = to_signed8(zap_and_chime(), peak);
    for (uint8_t& b : data) b ^= 0x80;  // a WAVE's 8-bit samples are unsigned
    return common::wave_file(static_cast<uint32_t>(rate_hz), 1, 8, data);
}

}  // namespace tools::music
