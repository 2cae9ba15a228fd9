#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "soundkit/player.h"
#include "soundkit/voices.h"

// The module player and the effect on one set of voices, whoever keeps the
// beat. The effect voice is shared with the music: an effect takes the voice
// until the music starts a note of its own there.
namespace soundkit {

class Music {
public:
    Music(pc::Memory& memory, Voices& voices);
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    bool play(pc::FarPtr module);
    void stop();
    // Starts a SampleRecord on `voice` at its own period and volume, from its beginning.
    void play_effect(int voice, pc::FarPtr record);
    // One player tick; nothing while no music plays.
    void tick();

    bool playing() const { return player_.playing(); }
    int tempo() const { return player_.tempo(); }
    const Player& player() const { return player_; }
    Player& player() { return player_; }
    Voices& voices() { return voices_; }

private:
    // The music's view of the voices: calls for a voice that an effect holds go nowhere.
    class MusicVoices final : public VoiceSink {
    public:
        explicit MusicVoices(Music& music) : music_(music) {}
        void start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) override;
        void set_loop(int voice, const SampleSpan& loop) override;
        void set_period(int voice, int32_t period, uint32_t clock_hz) override;
        void set_volume(int voice, int volume) override;
        void set_balance(int voice, uint8_t balance) override;
        void stop(int voice) override;

    private:
        bool held(int voice) const;
        Music& music_;
    };

    pc::Memory& memory_;
    Voices& voices_;
    MusicVoices music_voices_;
    Player player_;
    std::array<bool, voice_count> effect_holds_{};
};

}  // namespace soundkit
