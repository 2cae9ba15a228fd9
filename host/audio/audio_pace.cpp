#include "host/audio/audio_pace.h"

#include <algorithm>

namespace host {

double AudioPace::step(size_t held, size_t frames) {
    const double seconds = static_cast<double>(frames) / rate_hz_;
    // The device takes frames in bursts of its buffer; a quarter second of smoothing sees through them.
    smoothed_ += (static_cast<double>(held) - smoothed_) * std::min(1.0, seconds / 0.25);
    const double error = (smoothed_ - lead_) / lead_;
    // Proportional and integral parts chosen to settle in a few seconds without overshoot.
    drift_ = std::clamp(drift_ + 0.0025 * error * seconds, -0.02, 0.02);
    return 1.0 + std::clamp(0.02 * error + drift_, -0.025, 0.025);
}

}  // namespace host
