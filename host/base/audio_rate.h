#pragma once

#include <cstdint>

namespace host {

// The rate every host mixes its sound at: a WAVE file's, a video's sound, the
// window's ring before the device's own rate and the page's.
inline constexpr uint32_t mix_rate_hz = 48000;

// The mix's frames in a whole number of milliseconds.
constexpr uint32_t mix_frames_in_ms(uint32_t ms) { return mix_rate_hz * ms / 1000; }

}  // namespace host
