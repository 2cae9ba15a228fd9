#pragma once

#include <cstdint>

#include "pc/pc.h"

// The kit's sixteen voices as the module player and the effect operation see
// them: what a software mixer or a card with voices of its own must do.
namespace soundkit {

constexpr int voice_count = 16;
constexpr int effect_voice = 15;  // the effect shares it with a 16-channel module's last channel

// Which master volume a voice answers to.
enum class VoiceGroup : uint8_t { music, effects };

// A stretch of a sample's data in bytes, [begin, end). An empty one ends the
// sound when the pass before it is over.
struct SampleSpan {
    pc::FarPtr record;  // the SampleRecord whose data it is
    uint32_t begin = 0;
    uint32_t end = 0;

    bool empty() const { return record.is_null() || end <= begin; }
    friend bool operator==(const SampleSpan&, const SampleSpan&) = default;
};

// Balance: 0 is fully left, 128 the centre, 255 fully right. The right side
// gets balance / 256 of the voice (255 counts as 256), the left the rest.
constexpr uint8_t balance_centre = 128;

// Volume 0-64. A period sounds at clock_hz / period Hz (the kit's clock is
// 3579364 Hz, a ProTracker module's the Amiga's); 0 is silent.
class VoiceSink {
public:
    virtual ~VoiceSink() = default;
    // Starts `first` from its beginning, cutting what the voice played; `loop`
    // is played over and over once `first` is done.
    virtual void start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) = 0;
    // What the voice goes on with once its current pass (first part or loop) ends.
    virtual void set_loop(int voice, const SampleSpan& loop) = 0;
    virtual void set_period(int voice, int32_t period, uint32_t clock_hz) = 0;
    virtual void set_volume(int voice, int volume) = 0;
    virtual void set_balance(int voice, uint8_t balance) = 0;
    virtual void stop(int voice) = 0;
};

// The kit's voices as a whole, whoever sounds them: the kit's software mixer
// or a card's own voices.
class Voices : public VoiceSink {
public:
    // Voices from `count` on are silent.
    virtual void set_voice_limit(int count) = 0;
    // The software mixer's gain, below 16 counting as 16; a card that mixes itself ignores it.
    virtual void set_amplification(int amplification) = 0;
    // 0-255 for each group; both start at 255.
    virtual void set_master_volume(VoiceGroup group, int volume) = 0;
    // Stops at once every voice that plays from this record (its data is about to go).
    virtual void forget(pc::FarPtr record) = 0;
};

}  // namespace soundkit
