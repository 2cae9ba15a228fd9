#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "host/audio_ring.h"

namespace host {

// The audio device: the mix as the machine makes it, through a ring that
// the device's thread only reads. Playback starts with the first frames,
// behind a fixed lead of silence that absorbs the program's uneven pace;
// the latency is that lead plus the device's own buffer.
class SdlAudio {
public:
    static constexpr int device_buffer_frames = 512;
    static constexpr size_t lead_frames = 1536;      // 32 ms at 48 kHz
    static constexpr size_t most_frames_held = 4800;  // 100 ms: past this, frames are dropped

    struct Stats {
        uint64_t frames_played = 0;
        uint64_t underruns = 0;        // times the device found the ring short
        uint64_t frames_missing = 0;   // silence it played for them
        uint64_t frames_dropped = 0;   // came while the ring held too much
    };

    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool open(uint32_t rate_hz, std::string& error);
    bool is_open() const { return device_ != 0; }
    void push(std::span<const int16_t> stereo_frames);
    // The machine has stopped making sound: the device stops, and so does the counting.
    void finish();
    Stats stats() const;
    double latency_ms() const;

private:
    static void fill(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    uint32_t rate_hz_ = 0;
    int device_frames_ = 0;
    AudioRing ring_{8192};
    bool playing_ = false;
    std::atomic<uint64_t> played_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> missing_{0};
    uint64_t dropped_ = 0;
};

}  // namespace host
