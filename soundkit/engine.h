#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "pc/memory.h"
#include "soundkit/mixer.h"
#include "soundkit/player.h"

// The module player and the mixer on one clock of output frames: each player
// tick starts at an exact frame, its length fixed by the tempo in force when
// it starts (2 x tempo / 5 ticks a second), whatever size of block is asked
// for. The effect voice is shared with the music: an effect takes the voice
// until the music starts a note of its own there.
namespace soundkit {

class Engine {
public:
    Engine(pc::Memory& memory, SampleSource& samples, uint32_t rate_hz);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool play_music(pc::FarPtr module);
    void stop_music();
    // Starts a SampleRecord on `voice` at its own period and volume, from its beginning.
    void play_effect(int voice, pc::FarPtr record);

    // Fills `accumulator` (stereo frames, see Mixer::mix) with the next frames.
    void render(std::span<int32_t> accumulator);

    // Called after every player tick (traces).
    void set_tick_observer(std::function<void(const Player&)> observer) { observer_ = std::move(observer); }

    // Frames rendered since the engine was made; during a tick observer, the frame the tick starts at.
    uint64_t frame_clock() const { return frame_clock_; }

    Mixer& mixer() { return mixer_; }
    const Player& player() const { return player_; }
    uint32_t rate_hz() const { return mixer_.rate_hz(); }

private:
    // The music's view of the voices: calls for a voice that an effect holds go nowhere.
    class MusicVoices final : public VoiceSink {
    public:
        explicit MusicVoices(Engine& engine) : engine_(engine) {}
        void start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) override;
        void set_loop(int voice, const SampleSpan& loop) override;
        void set_period(int voice, int32_t period) override;
        void set_volume(int voice, int volume) override;
        void set_balance(int voice, uint8_t balance) override;
        void stop(int voice) override;

    private:
        bool held(int voice) const;
        Engine& engine_;
    };

    uint32_t next_tick_frames();

    pc::Memory& memory_;
    Mixer mixer_;
    MusicVoices music_voices_;
    Player player_;
    std::array<bool, voice_count> effect_holds_{};
    uint32_t frames_to_tick_ = 0;
    uint64_t tick_remainder_ = 0;
    uint64_t frame_clock_ = 0;
    std::function<void(const Player&)> observer_;
};

}  // namespace soundkit
