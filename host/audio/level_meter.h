#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "host/base/audio_rate.h"

namespace host {

// The peaks of the host's output over its last few milliseconds, per side,
// as a share of full scale: what the x-ray panel's meters show. The window
// mixes on a thread of its own, so the meter is taken and read under a lock.
class LevelMeter {
public:
    static constexpr uint32_t window_frames = mix_frames_in_ms(20);

    LevelMeter() : ring_(2 * window_frames, 0) {}

    void take(std::span<const int16_t> stereo_frames);
    std::array<double, 2> peaks() const;
    bool heard() const {
        std::lock_guard lock(mutex_);
        return frames_ != 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_;  // the last window_frames, stereo
    uint64_t frames_ = 0;        // taken in all
};

}  // namespace host
