#include "tools/playback_level.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace korvax::playback_level {

namespace {
constexpr double full_scale = 32767;
constexpr double knee = 0.75 * full_scale;
constexpr long wave_header_bytes = 44;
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

bool scale_wave(const std::filesystem::path& path, double gain, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr || std::fseek(file, wave_header_bytes, SEEK_SET) != 0) {
        error = std::strerror(errno);
        if (file != nullptr) std::fclose(file);
        return false;
    }
    std::vector<uint8_t> block(1 << 16);
    long at = wave_header_bytes;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) break;
        for (size_t i = 0; i + 1 < got; i += 2) {
            const auto value = static_cast<int16_t>(block[i] | block[i + 1] << 8);
            const auto scaled =
                static_cast<int16_t>(std::clamp<long>(std::lround(value * gain), -32768, static_cast<long>(full_scale)));
            block[i] = static_cast<uint8_t>(scaled & 0xFF);
            block[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
        }
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fwrite(block.data(), 1, got, file) != got ||
            std::fflush(file) != 0) {
            ok = false;
            break;
        }
        at += static_cast<long>(got);
        if (std::fseek(file, at, SEEK_SET) != 0) {
            ok = false;
            break;
        }
    }
    if (std::ferror(file) != 0) ok = false;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = std::strerror(errno);
    return ok;
}

}  // namespace korvax::playback_level
