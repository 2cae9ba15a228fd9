#include "tools/playback_level.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace korvax::playback_level {

namespace {
constexpr double full_scale = 32767;
constexpr double knee = 0.75 * full_scale;
constexpr off_t wave_header_bytes = 44;
}  // namespace

double peak_limited_gain(double gain, int peak) {
    if (peak <= 0) return gain;
    return std::min(gain, full_scale / peak);
}

int16_t soft_limited(int sample, double gain) {
    const double x = sample * gain;
    const double size = std::abs(x);
    if (size <= knee) return static_cast<int16_t>(std::lround(x));
    const double bent = knee + (full_scale - knee) * std::tanh((size - knee) / (full_scale - knee));
    return static_cast<int16_t>(std::copysign(std::floor(bent), x));
}

namespace {
constexpr size_t block_samples = 1 << 18;
constexpr int gain_bits = 12;  // a gain up to 8 in Q12 keeps sample x gain inside 32 bits

// The samples of a block times the gain, in place: plain integer steps over
// a whole block, which the compiler turns into vector instructions.
void scale_block(int16_t* samples, size_t count, int32_t gain_q12) {
    for (size_t i = 0; i < count; ++i) {
        const int32_t scaled = (samples[i] * gain_q12 + (1 << (gain_bits - 1))) >> gain_bits;
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768, 32767));
    }
}
}  // namespace

namespace {
int32_t gain_in_q12(double gain) {
    return static_cast<int32_t>(std::lround(std::clamp(gain, 0.0, 7.99) * (1 << gain_bits)));
}
}  // namespace

void scale_samples(std::span<int16_t> samples, double gain) {
    scale_block(samples.data(), samples.size(), gain_in_q12(gain));
}

bool scale_wave(const std::filesystem::path& path, double gain, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto gain_q12 = gain_in_q12(gain);
    std::vector<int16_t> block(block_samples);
    off_t at = wave_header_bytes;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size() * sizeof(int16_t), at);
        if (got < 0) ok = false;
        if (got <= 0) break;
        const size_t count = static_cast<size_t>(got) / sizeof(int16_t);
        if constexpr (std::endian::native == std::endian::little) {
            scale_block(block.data(), count, gain_q12);
        } else {
            auto swap = [&] {
                for (size_t i = 0; i < count; ++i) {
                    const auto v = static_cast<uint16_t>(block[i]);
                    block[i] = static_cast<int16_t>(static_cast<uint16_t>(v << 8 | v >> 8));
                }
            };
            swap();
            scale_block(block.data(), count, gain_q12);
            swap();
        }
        const size_t bytes = count * sizeof(int16_t);
        if (::pwrite(fd, block.data(), bytes, at) != static_cast<ssize_t>(bytes)) {
            ok = false;
            break;
        }
        at += static_cast<off_t>(bytes);
    }
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace korvax::playback_level
