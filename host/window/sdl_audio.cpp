#include "host/window/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace host {

SdlAudio::~SdlAudio() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA's library tells standard error about every device SDL tries;
// korvax's own line says it once. The library is the one SDL loads itself.
void quiet_alsa_errors() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (alsa == nullptr) alsa = ::dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(quiet_alsa);
}
}  // namespace

bool SdlAudio::open(uint32_t rate_hz, std::string& error) {
    quiet_alsa_errors();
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
    pace_ = AudioPace(rate_hz, lead_frames);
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
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(2 * got), out.end(), int16_t{0});
        if (!audio.draining_.load(std::memory_order_relaxed)) {  // else it is the end of the sound, not a drop-out
            audio.underruns_.fetch_add(1, std::memory_order_relaxed);
            audio.missing_.fetch_add(wanted - got, std::memory_order_relaxed);
        }
    }
    audio.played_.fetch_add(wanted, std::memory_order_relaxed);
}

void SdlAudio::paced(std::span<const int16_t> in, std::vector<int16_t>& out) {
    const size_t frames = in.size() / 2;
    const double step = pace_.step(ring_.frames_ready(), frames);  // frames in for each frame out
    out.clear();
    // Frame i of the input is at position i + 1; position 0 is the last frame before it.
    auto at = [&](size_t i, int c) {
        return i == 0 ? previous_[static_cast<size_t>(c)] : in[2 * (i - 1) + static_cast<size_t>(c)];
    };
    while (position_ < static_cast<double>(frames)) {
        const auto i = static_cast<size_t>(position_);
        const double f = position_ - static_cast<double>(i);
        for (int c = 0; c < 2; ++c)
            out.push_back(static_cast<int16_t>(std::lround(at(i, c) + (at(i + 1, c) - at(i, c)) * f)));
        position_ += step;
    }
    position_ -= static_cast<double>(frames);
    if (frames > 0) previous_ = {in[2 * frames - 2], in[2 * frames - 1]};
}

void SdlAudio::hold_more(size_t frames) {
    if (device_ == 0) return;
    if (frames > held_more_ && playing_) {
        const std::vector<int16_t> silence(2 * (frames - held_more_), 0);
        ring_.write(silence);
    }
    held_more_ = frames;
    pace_.set_lead(static_cast<double>(lead_frames + frames));
}

void SdlAudio::push(std::span<const int16_t> stereo_frames) {
    if (device_ == 0) return;
    if (!playing_) {
        const std::vector<int16_t> lead(2 * lead_frames, 0);
        ring_.write(lead);
    } else {
        least_held_ = std::min(least_held_, ring_.frames_ready());
        most_held_ = std::max(most_held_, ring_.frames_ready());
        held_frames_sum_ += static_cast<double>(ring_.frames_ready()) * static_cast<double>(stereo_frames.size() / 2);
        frames_weighed_ += stereo_frames.size() / 2;
    }
    paced(stereo_frames, paced_);
    const size_t held = ring_.frames_ready();
    const size_t room = held < most_frames_held ? most_frames_held - held : 0;
    const size_t frames = std::min(room, paced_.size() / 2);
    dropped_ += paced_.size() / 2 - ring_.write(std::span<const int16_t>(paced_).first(2 * frames));
    if (!playing_) {
        playing_ = true;
        SDL_PauseAudioDevice(device_, 0);
    }
}

void SdlAudio::finish() {
    if (device_ != 0 && playing_) {
        // The ring holds the last of the sound, the lead's worth: the device plays it out before it stops,
        // however slowly a busy host lets it. Only a device that has stopped taking frames is not waited for.
        draining_.store(true);
        const auto buffer = std::chrono::milliseconds(1000 * device_frames_ / rate_hz_ + 1);
        constexpr auto stalled_after = std::chrono::seconds(1);
        size_t left = ring_.frames_ready();
        auto last_taken = std::chrono::steady_clock::now();
        while (left > 0 && std::chrono::steady_clock::now() - last_taken < stalled_after) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (ring_.frames_ready() < left) {
                left = ring_.frames_ready();
                last_taken = std::chrono::steady_clock::now();
            }
        }
        std::this_thread::sleep_for(buffer);  // the device's own buffer, taken from the ring last
        SDL_PauseAudioDevice(device_, 1);
    }
    playing_ = false;
}

void SdlAudio::pause(bool paused) {
    if (device_ != 0 && playing_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

SdlAudio::Stats SdlAudio::stats() const {
    Stats s;
    s.frames_played = played_.load();
    s.underruns = underruns_.load();
    s.frames_missing = missing_.load();
    s.frames_dropped = dropped_;
    s.least_held = least_held_ == SIZE_MAX ? 0 : least_held_;
    s.most_held = most_held_;
    s.mean_held = frames_weighed_ == 0 ? 0 : held_frames_sum_ / static_cast<double>(frames_weighed_);
    s.clock_ratio = pace_.clock_ratio();
    return s;
}

double SdlAudio::latency_ms() const {
    return rate_hz_ == 0 ? 0.0
                         : 1000.0 * static_cast<double>(lead_frames + static_cast<size_t>(device_frames_)) / rate_hz_;
}

}  // namespace host
