// Time-stretching libraries side by side, for the window's slow and fast
// motion: the same 48 kHz stereo sound through SoundTouch and Rubber Band at
// each speed, with the latency each reports, what its output keeps of two
// steady tones (the pitch and how much of the output lies away from them),
// how close the long-term spectrum of a piece of music stays, and its cost.
//
//   stretch_compare [MUSIC.wav]    (a 48 kHz 16-bit stereo WAVE, as --wav writes)

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int rate_hz = 48000;
constexpr double tone_a_hz = 440, tone_b_hz = 1250;

// Stereo, interleaved.
using Sound = std::vector<float>;

Sound two_tones(double seconds) {
    Sound out(static_cast<size_t>(seconds * rate_hz) * 2);
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        const auto v = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * tone_a_hz * t) +
                                          0.2 * std::sin(2 * std::numbers::pi * tone_b_hz * t));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

Sound read_wave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    Sound out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<float>(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                              static_cast<uint8_t>(bytes[i + 1]) << 8)) /
                      32768.0f);
    }
    return out;
}

struct Stretched {
    Sound sound;
    double latency_ms = 0;
    double cpu_ms_per_s = 0;  // per second of input
};

// Fed in 4 ms blocks, as the mix hands them over.
// `fixed`: the short sequences the window uses, so that its output comes in small pieces; otherwise its own choice.
Stretched with_soundtouch(const Sound& in, double speed, bool fixed) {
    soundtouch::SoundTouch st;
    st.setSampleRate(rate_hz);
    st.setChannels(2);
    if (fixed) {
        st.setSetting(SETTING_SEQUENCE_MS, 40);
        st.setSetting(SETTING_SEEKWINDOW_MS, 15);
        st.setSetting(SETTING_OVERLAP_MS, 8);
    }
    st.setTempo(speed);
    Stretched out;
    const auto start = std::chrono::steady_clock::now();
    constexpr size_t block = 192;
    std::vector<float> got(8192 * 2);
    for (size_t at = 0; at < in.size() / 2; at += block) {
        const size_t n = std::min(block, in.size() / 2 - at);
        st.putSamples(in.data() + 2 * at, static_cast<unsigned>(n));
        for (unsigned r; (r = st.receiveSamples(got.data(), 8192)) > 0;) out.sound.insert(out.sound.end(), got.begin(), got.begin() + 2 * r);
    }
    out.cpu_ms_per_s = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                       (static_cast<double>(in.size() / 2) / rate_hz);
    out.latency_ms = 1000.0 * st.getSetting(SETTING_INITIAL_LATENCY) / rate_hz;
    return out;
}

Stretched with_rubberband(const Sound& in, double speed, bool finer) {
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | RB::OptionChannelsTogether |
                                (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    RB rb(rate_hz, 2, options, 1.0 / speed);
    Stretched out;
    const auto start = std::chrono::steady_clock::now();
    constexpr size_t block = 192;
    std::vector<float> left(block), right(block), got_l(8192), got_r(8192);
    for (size_t at = 0; at < in.size() / 2; at += block) {
        const size_t n = std::min(block, in.size() / 2 - at);
        for (size_t i = 0; i < n; ++i) {
            left[i] = in[2 * (at + i)];
            right[i] = in[2 * (at + i) + 1];
        }
        const float* planes[2] = {left.data(), right.data()};
        rb.process(planes, n, false);
        for (int avail; (avail = rb.available()) > 0;) {
            float* outs[2] = {got_l.data(), got_r.data()};
            const size_t r = rb.retrieve(outs, std::min<size_t>(static_cast<size_t>(avail), 8192));
            for (size_t i = 0; i < r; ++i) {
                out.sound.push_back(got_l[i]);
                out.sound.push_back(got_r[i]);
            }
        }
    }
    out.cpu_ms_per_s = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                       (static_cast<double>(in.size() / 2) / rate_hz);
    out.latency_ms = 1000.0 * static_cast<double>(rb.getStartDelay()) / rate_hz;
    return out;
}

// Magnitude spectrum of the left channel, averaged over Hann windows of 8192 frames from `from` on.
std::vector<double> spectrum(const Sound& s, size_t from) {
    constexpr size_t n = 8192;
    std::vector<double> sum(n / 2, 0.0);
    int windows = 0;
    for (size_t at = from; at + n <= s.size() / 2; at += n / 2, ++windows) {
        std::vector<std::complex<double>> x(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = s[2 * (at + i)] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n));
        }
        // Iterative radix-2 FFT.
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(x[i], x[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
            for (size_t i = 0; i < n; i += len) {
                std::complex<double> v = 1;
                for (size_t k = 0; k < len / 2; ++k, v *= w) {
                    const auto a = x[i + k], b = x[i + k + len / 2] * v;
                    x[i + k] = a + b;
                    x[i + k + len / 2] = a - b;
                }
            }
        }
        for (size_t k = 0; k < n / 2; ++k) sum[k] += std::abs(x[k]);
    }
    for (double& v : sum) v /= std::max(windows, 1);
    return sum;
}

double bin_hz(size_t k) { return static_cast<double>(k) * rate_hz / 8192; }

// The strongest frequency near a tone, and the share of power (dB) away from both tones.
void tone_figures(const Sound& s, double& pitch_error_cents, double& away_db) {
    const std::vector<double> bins = spectrum(s, rate_hz);  // past a second of settling
    size_t peak = 0;
    for (size_t k = 1; k < bins.size(); ++k) {
        if (bin_hz(k) > 300 && bin_hz(k) < 600 && bins[k] > bins[peak]) peak = k;
    }
    // Parabolic interpolation of the peak.
    const double a = bins[peak - 1], b = bins[peak], c = bins[peak + 1];
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    pitch_error_cents = 1200 * std::log2(bin_hz(peak) / tone_a_hz + offset * rate_hz / 8192 / tone_a_hz);
    double near = 0, all = 0;
    for (size_t k = 0; k < bins.size(); ++k) {
        const double p = bins[k] * bins[k];
        all += p;
        if (std::abs(bin_hz(k) - tone_a_hz) < 30 || std::abs(bin_hz(k) - tone_b_hz) < 30) near += p;
    }
    away_db = 10 * std::log10(std::max(all - near, 1e-30) / all);
}

// Mean absolute difference in dB of the long-term spectra, 50 Hz to 12 kHz.
double spectral_distance_db(const Sound& a, const Sound& b) {
    const std::vector<double> sa = spectrum(a, rate_hz / 2), sb = spectrum(b, rate_hz / 2);
    double sum = 0;
    int n = 0;
    for (size_t k = 0; k < sa.size(); ++k) {
        if (bin_hz(k) < 50 || bin_hz(k) > 12000) continue;
        sum += std::abs(20 * std::log10((sa[k] + 1e-9) / (sb[k] + 1e-9)));
        ++n;
    }
    return sum / n;
}

}  // namespace

int main(int argc, char** argv) {
    const Sound tones = two_tones(12);
    const Sound music = argc > 1 ? read_wave(argv[1]) : Sound{};
    const struct {
        const char* name;
        std::function<Stretched(const Sound&, double)> stretch;
    } libraries[] = {
        {"SoundTouch (its own)", [](const Sound& s, double v) { return with_soundtouch(s, v, false); }},
        {"SoundTouch (40/15/8 ms)", [](const Sound& s, double v) { return with_soundtouch(s, v, true); }},
        {"Rubber Band R2 (faster)", [](const Sound& s, double v) { return with_rubberband(s, v, false); }},
        {"Rubber Band R3 (finer)", [](const Sound& s, double v) { return with_rubberband(s, v, true); }},
    };
    std::printf("%-24s %6s %11s %12s %11s %13s %13s\n", "library", "speed", "latency ms", "pitch cents",
                "away dB", "music dB", "cpu ms/s");
    for (const auto& library : libraries) {
        for (const double speed : {0.25, 0.5, 2.0, 4.0}) {
            const Stretched t = library.stretch(tones, speed);
            double cents = 0, away = 0;
            tone_figures(t.sound, cents, away);
            double music_db = NAN;
            double cpu = t.cpu_ms_per_s;
            if (!music.empty()) {
                const Stretched m = library.stretch(music, speed);
                music_db = spectral_distance_db(music, m.sound);
                cpu = m.cpu_ms_per_s;
            }
            std::printf("%-24s %6.2f %11.1f %12.2f %11.1f %13.2f %13.2f\n", library.name, speed, t.latency_ms, cents,
                        away, music_db, cpu);
        }
    }
}
