#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace host {

// What the audio device plays away from normal speed: the mix, made at the
// PC's pace, stretched to the host's with its pitch kept (SoundTouch) from
// 1/4 to 4 times, and silence of the same length beyond. At normal speed the
// mix passes as it is. The speed is set from any thread; the sound goes
// through on the mix's.
class SpeedStretch {
public:
    using Sink = std::function<void(std::span<const int16_t> stereo_frames)>;
    static constexpr double slowest_heard = 0.25;
    static constexpr double fastest_heard = 4;

    // `hold_more(frames)`: the device's ring is to hold that much more than its lead, for the stretch's pieces.
    SpeedStretch(Sink sink, std::function<void(size_t frames)> hold_more);
    ~SpeedStretch();
    SpeedStretch(const SpeedStretch&) = delete;
    SpeedStretch& operator=(const SpeedStretch&) = delete;

    void set_speed(double speed) { speed_.store(speed, std::memory_order_relaxed); }
    void play(std::span<const int16_t> stereo_frames);

private:
    void change_to(double speed);
    static bool stretched(double speed);

    Sink sink_;
    std::function<void(size_t)> hold_more_;
    std::atomic<double> speed_{1};
    double playing_at_ = 1;
    double owed_frames_ = 0;  // of silence, beyond the heard speeds
    std::unique_ptr<soundtouch::SoundTouch> stretch_;
    std::vector<float> in_;
    std::vector<float> out_;
    std::vector<int16_t> heard_;
};

}  // namespace host
