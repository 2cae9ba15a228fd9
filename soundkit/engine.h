#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "pc/pc.h"
#include "soundkit/mixer.h"
#include "soundkit/music.h"

// The music on the kit's software mixer, on one clock of output frames:
// each player tick starts at an exact frame, its length fixed by the tempo
// in force when it starts (2 x tempo / 5 ticks a second), whatever size of
// block is asked for.
namespace soundkit {

class Engine {
public:
    Engine(pc::Memory& memory, SampleSource& samples, uint32_t rate_hz);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool play_music(pc::FarPtr module);
    void stop_music() { music_.stop(); }
    // Starts a SampleRecord on `voice` at its own period and volume, from its beginning.
    void play_effect(int voice, pc::FarPtr record) { music_.play_effect(voice, record); }

    // Fills `accumulator` (stereo frames, see Mixer::mix) with the next frames.
    void render(std::span<int32_t> accumulator);

    // Called after every player tick (traces).
    void set_tick_observer(std::function<void(const Player&)> observer) { observer_ = std::move(observer); }

    // Frames rendered since the engine was made; during a tick observer, the frame the tick starts at.
    uint64_t frame_clock() const { return frame_clock_; }

    Mixer& mixer() { return mixer_; }
    Music& music() { return music_; }
    const Player& player() const { return music_.player(); }
    uint32_t rate_hz() const { return mixer_.rate_hz(); }

private:
    uint32_t next_tick_frames();

    Mixer mixer_;
    Music music_;
    uint32_t frames_to_tick_ = 0;
    uint64_t tick_remainder_ = 0;
    uint64_t frame_clock_ = 0;
    std::function<void(const Player&)> observer_;
};

}  // namespace soundkit
