#pragma once

#include <cstdint>
#include <span>

namespace test {

// How far apart the two sides of interleaved stereo audio sound, phase
// aside: short-time magnitude spectra (2048-point Hann windows, hop 1024) of
// left and right, the squared difference over the total energy. 0 is the same.
double side_difference(std::span<const int16_t> stereo);

}  // namespace test
