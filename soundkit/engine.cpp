/*
 * Renders the music in blocks of whatever size is asked for by cutting each block where the
 * player's ticks fall. A tick runs first and changes the mixer's voices, then the mixer fills the
 * frames up to the next one. Frames still owed to a tick carry over into the next render call, and
 * without music the mixer fills the whole block in one go.
 */
#include "soundkit/engine.h"

#include <algorithm>

namespace soundkit {

Engine::Engine(pc::Memory& memory, SampleSource& samples, uint32_t rate_hz)
    : mixer_(samples, rate_hz), music_(memory, mixer_) {}

bool Engine::play_music(pc::FarPtr module) {
    // Zero makes the next render run the new module's first tick before mixing a frame.
    frames_to_tick_ = 0;
    tick_remainder_ = 0;
    return music_.play(module);
}

uint32_t Engine::next_tick_frames() {
    // rate / (2 x tempo / 5) frames, the remainder carried so that no time is lost.
    const uint64_t ticks_per_5_seconds = 2 * static_cast<uint64_t>(std::max(music_.tempo(), 1));
    const uint64_t frames_5 = 5 * static_cast<uint64_t>(mixer_.rate_hz()) + tick_remainder_;
    // At 44100 Hz and tempo 130 this is 220500 / 260: 848 frames with 20 carried, so every
    // thirteenth tick lasts 849.
    tick_remainder_ = frames_5 % ticks_per_5_seconds;
    return static_cast<uint32_t>(std::max<uint64_t>(frames_5 / ticks_per_5_seconds, 1));
}

void Engine::render(std::span<int32_t> accumulator) {
    std::fill(accumulator.begin(), accumulator.end(), 0);
    const size_t frames = accumulator.size() / 2;
    size_t done = 0;
    while (done < frames) {
        size_t count = frames - done;
        if (music_.playing()) {
            if (frames_to_tick_ == 0) {
                frames_to_tick_ = next_tick_frames();  // the tempo before the tick runs sets its length
                music_.tick();
                if (observer_) observer_(music_.player());
            }
            count = std::min<size_t>(count, frames_to_tick_);
            frames_to_tick_ -= static_cast<uint32_t>(count);
        }
        mixer_.mix(accumulator.subspan(2 * done, 2 * count));
        done += count;
        frame_clock_ += count;
    }
}

}  // namespace soundkit
