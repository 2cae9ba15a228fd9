#pragma once

#include <cstdint>

namespace host {

// The rate every host mixes its sound at: a WAVE file's, a video's sound, the
// window's ring before the device's own rate and the page's.
inline constexpr uint32_t mix_rate_hz = 48000;

}  // namespace host
