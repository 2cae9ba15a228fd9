#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The peaks of the host's output over its last few milliseconds, per side,
// as a share of full scale: what the x-ray panel's meters show.
class LevelMeter {
public:
    static constexpr uint32_t window_frames = 960;  // 20 ms at 48 kHz

    LevelMeter() : ring_(2 * window_frames, 0) {}

    void take(std::span<const int16_t> stereo_frames);
    std::array<double, 2> peaks() const;
    bool heard() const { return frames_ != 0; }

private:
    std::vector<int16_t> ring_;  // the last window_frames, stereo
    uint64_t frames_ = 0;        // taken in all
};

}  // namespace host
