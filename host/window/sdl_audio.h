#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/audio/audio_pace.h"
#include "host/audio/audio_ring.h"
#include "host/base/audio_rate.h"

namespace host {

// The audio device: the mix as the machine makes it, through a ring that
// the device's thread only reads. Playback starts with the first frames,
// behind a lead of silence that absorbs the program's uneven pace; the
// latency is that lead plus the device's own buffer. The machine runs on the
// host's clock and the device on its own, so the frames are played a
// little faster or slower (at most 2.5%) to keep the lead where it is.
class SdlAudio {
public:
    // Whole milliseconds, which drivers that pace themselves by sleeping keep.
    static constexpr int device_buffer_frames = mix_frames_in_ms(10);
    static constexpr size_t lead_frames = mix_frames_in_ms(40);
    static constexpr size_t most_frames_held = mix_frames_in_ms(200);  // past this, frames are dropped

    struct Stats {
        uint64_t frames_played = 0;
        uint64_t underruns = 0;       // times the device found the ring short
        uint64_t frames_missing = 0;  // silence it played for them
        uint64_t frames_dropped = 0;  // came while the ring held too much
        size_t least_held = 0;        // frames in the ring as each push began, after the first
        size_t most_held = 0;
        double mean_held = 0;    // over the frames pushed, after the first push
        double clock_ratio = 1;  // the device's frames for each of the machine's, as learnt
    };

    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool open(uint32_t rate_hz, std::string& error);
    bool is_open() const { return device_ != 0; }
    void push(std::span<const int16_t> stereo_frames);
    // The ring holds this much more than its lead from now on (0: the lead alone), the rest at once as
    // silence: for a sound that comes in pieces larger than the lead bridges (the mix stretched). On the pushing thread.
    void hold_more(size_t frames);
    // The machine has stopped making sound: the device plays out what the ring holds and stops.
    void finish();
    // Held still while the machine is paused, and going on where it was after.
    void pause(bool paused);
    // Times the device found the ring short while it played.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    Stats stats() const;
    double latency_ms() const;

private:
    static void fill(void* self, Uint8* stream, int length);
    // The frames stretched or squeezed to the pace that brings the ring back to its lead.
    void paced(std::span<const int16_t> stereo_frames, std::vector<int16_t>& out);

    SDL_AudioDeviceID device_ = 0;
    uint32_t rate_hz_ = 0;
    int device_frames_ = 0;
    AudioRing ring_{16384};
    std::atomic<bool> playing_{false};  // set by the mixing thread, read by the host's
    std::atomic<uint64_t> played_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> missing_{0};
    std::atomic<bool> draining_{false};
    uint64_t dropped_ = 0;
    size_t least_held_ = SIZE_MAX;
    size_t most_held_ = 0;
    size_t held_more_ = 0;
    double held_frames_sum_ = 0;  // the ring's fill, weighted by the frames pushed on it
    uint64_t frames_weighed_ = 0;
    AudioPace pace_{mix_rate_hz, lead_frames};  // set again for the device's rate when it opens
    double position_ = 0;                       // into the frames being paced, from the one before them
    std::array<int16_t, 2> previous_{};         // the last frame of the frames before
    std::vector<int16_t> paced_;
};

}  // namespace host
