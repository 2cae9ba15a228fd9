/*
 * Keeps the latest window of frames in a ring and scans all of it for each side's peak when asked.
 */
#include "host/audio/level_meter.h"

#include <algorithm>
#include <cstdlib>

namespace host {

void LevelMeter::take(std::span<const int16_t> stereo_frames) {
    std::lock_guard lock(mutex_);
    const size_t frames = stereo_frames.size() / 2;
    // Only the last window's worth can matter.
    const size_t from = frames > window_frames ? frames - window_frames : 0;
    for (size_t f = from; f < frames; ++f) {
        // Slots follow on from the last block; frames_ grows only by the frames stored, so skipped
        // ones leave no gap.
        const size_t at = 2 * static_cast<size_t>((frames_ + f - from) % window_frames);
        ring_[at] = stereo_frames[2 * f];
        ring_[at + 1] = stereo_frames[2 * f + 1];
    }
    frames_ += frames - from;
}

std::array<double, 2> LevelMeter::peaks() const {
    std::lock_guard lock(mutex_);
    std::array<int, 2> peak{};
    // Widened to int first, so -32768 gives 32768, a peak of exactly 1.0. Slots not yet filled
    // count as silence.
    for (size_t i = 0; i < ring_.size(); ++i) peak[i % 2] = std::max(peak[i % 2], std::abs(static_cast<int>(ring_[i])));
    return {peak[0] / 32768.0, peak[1] / 32768.0};
}

}  // namespace host
