/*
 * Plays 16-bit stereo through SDL's queue instead of a callback: open() acquires the audio
 * subsystem and a device, queue() appends to it, and the destructor gives both back. SDL opens a
 * device paused, so queued sound stays silent until pause(false).
 */
#include "common/audio_device.h"

#include <SDL.h>

namespace common {

namespace {
constexpr uint32_t frame_bytes = 4;  // 16-bit stereo
}

std::unique_ptr<AudioDevice> AudioDevice::open(uint32_t rate_hz, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound output: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    // SDL converts to whatever the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        error = std::string("cannot open the sound output: ") + SDL_GetError();
        // No object exists yet to undo the init above, so the failure path must balance it here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<AudioDevice>(new AudioDevice(device, rate_hz));
}

AudioDevice::~AudioDevice() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDevice::queue(std::span<const int16_t> stereo_frames) {
    return SDL_QueueAudio(device_, stereo_frames.data(), static_cast<Uint32>(stereo_frames.size_bytes())) == 0;
}

// SDL counts bytes, so 4096 still queued are reported as 1024 frames.
uint64_t AudioDevice::queued_frames() const { return SDL_GetQueuedAudioSize(device_) / frame_bytes; }

void AudioDevice::clear() { SDL_ClearQueuedAudio(device_); }

void AudioDevice::pause(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

}  // namespace common
