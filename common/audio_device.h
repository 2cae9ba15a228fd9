#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The sound output of the computer a tool runs on, through SDL2: signed
// 16-bit stereo frames queued and played in order. Whichever driver SDL
// picks (SDL_AUDIODRIVER chooses one; "dummy" plays into nothing at the
// real pace, for tests).
namespace common {

class AudioDevice {
public:
    // The device at `rate_hz`, or null with the reason in `error`.
    static std::unique_ptr<AudioDevice> open(uint32_t rate_hz, std::string& error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Queues frames (left, right, left, ...) behind those still to play; false when the device refused them.
    bool queue(std::span<const int16_t> stereo_frames);
    // Frames queued and not yet played.
    uint64_t queued_frames() const;
    // Drops what is queued, for a jump.
    void clear();
    void pause(bool paused);
    uint32_t rate_hz() const { return rate_hz_; }

private:
    AudioDevice(uint32_t device, uint32_t rate_hz) : device_(device), rate_hz_(rate_hz) {}

    uint32_t device_;
    uint32_t rate_hz_;
};

}  // namespace common
