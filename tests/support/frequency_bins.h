#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace test {

// The magnitude spectrum of one side of 65536 stereo frames from `first_frame`
// on, through a Kaiser window (beta 20) whose side lobes lie some 150 dB down:
// bin k stands for k x rate / 65536 Hz.
std::vector<double> kaiser_spectrum(std::span<const int16_t> stereo, size_t first_frame, int side);
constexpr int kaiser_spectrum_size = 65536;

// The strongest bin within `width_hz` of `hz`, over the strongest above `above_hz`, in dB.
double level_above_db(const std::vector<double>& spectrum, double rate_hz, double hz, double width_hz, double above_hz);

}  // namespace test
