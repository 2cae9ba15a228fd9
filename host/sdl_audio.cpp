/*
 * Carries 16-bit stereo sound from the program to SDL's audio device. push() writes frames into a
 * ring and fill() takes them out on SDL's thread, so the counters fill() changes are atomic, while
 * dropped_ and playing_ stay with the pushing side. open() comes first, and the device stays
 * paused until the first push() has filled the ring.
 */
#include "host/sdl_audio.h"

#include <algorithm>
#include <vector>

namespace host {

SdlAudio::~SdlAudio() {
    // Closing the device ends the callbacks, which use the ring and counters, before those members
    // are destroyed.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open(uint32_t rate_hz, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = device_buffer_frames;
    want.callback = &SdlAudio::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    rate_hz_ = rate_hz;
    device_frames_ = have.samples;
    return true;
}

// The device's thread: the ring and the counters, nothing else.
void SdlAudio::fill(void* self, Uint8* stream, int length) {
    auto& audio = *static_cast<SdlAudio*>(self);
    const std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 2);
    const size_t wanted = out.size() / 2;
    const size_t got = audio.ring_.read(out);
    if (got < wanted) {
        // With 512 frames wanted and 500 read, samples 1000 to 1023 become silence and 12 frames
        // count as missing.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(2 * got), out.end(), int16_t{0});
        audio.underruns_.fetch_add(1, std::memory_order_relaxed);
        audio.missing_.fetch_add(wanted - got, std::memory_order_relaxed);
    }
    audio.played_.fetch_add(wanted, std::memory_order_relaxed);
}

void SdlAudio::push(std::span<const int16_t> stereo_frames) {
    if (device_ == 0) return;
    if (!playing_) {
        const std::vector<int16_t> lead(2 * lead_frames, 0);
        ring_.write(lead);
    }
    const size_t held = ring_.frames_ready();
    // With 4700 frames held, 800 new ones are cut to the first 100 and 700 count as dropped.
    const size_t room = held < most_frames_held ? most_frames_held - held : 0;
    const size_t frames = std::min(room, stereo_frames.size() / 2);
    dropped_ += stereo_frames.size() / 2 - ring_.write(stereo_frames.first(2 * frames));
    if (!playing_) {
        playing_ = true;
        SDL_PauseAudioDevice(device_, 0);
    }
}

void SdlAudio::finish() {
    if (device_ != 0 && playing_) SDL_PauseAudioDevice(device_, 1);
    // A later push() then starts again with a new lead of silence.
    playing_ = false;
}

SdlAudio::Stats SdlAudio::stats() const {
    Stats s;
    s.frames_played = played_.load();
    s.underruns = underruns_.load();
    s.frames_missing = missing_.load();
    s.frames_dropped = dropped_;
    return s;
}

double SdlAudio::latency_ms() const {
    // At 48 kHz with a 512-frame device buffer: 2048 frames, about 42.7 ms.
    return rate_hz_ == 0 ? 0.0 : 1000.0 * static_cast<double>(lead_frames + static_cast<size_t>(device_frames_)) / rate_hz_;
}

}  // namespace host
