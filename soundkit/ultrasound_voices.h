#pragma once

#include <array>
#include <cstdint>

#include "soundkit/ultrasound_memory.h"
#include "soundkit/ultrasound_ports.h"
#include "soundkit/records.h"
#include "soundkit/voices.h"

namespace soundkit {

// The kit's sixteen voices on the first sixteen of the Gravis Ultrasound's,
// programmed through its registers; the card mixes them. The kit's rules
// hold: voices from the limit on are silent, each group answers to its
// master volume, the effect and the music share voice 15. The card is told
// to run max(14, limit) voices, which sets its output rate.
//
// Volume 64 with its master at 255 is the card's full volume; lower
// volumes and masters scale it, on the card's logarithmic scale. The card
// does not use the software mixer's amplification. Balance 0-255 is the
// card's pan 0-15, balance / 16. A loop taken from another instrument
// than the one playing (an instrument given without a note) starts at once,
// as the card cannot change samples at a loop's end by itself.
class UltrasoundVoices final : public Voices {
public:
    UltrasoundVoices(UltrasoundPorts& ports, const UltrasoundMemory& memory) : ports_(ports), memory_(memory) {}

    // Silences all 32 voices and runs the card with 14.
    void reset();
    int active_voices() const { return active_voices_; }

    void start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) override;
    void set_loop(int voice, const SampleSpan& loop) override;
    void set_period(int voice, int32_t period, uint32_t clock_hz) override;
    void set_volume(int voice, int volume) override;
    void set_balance(int voice, uint8_t balance) override;
    void stop(int voice) override;
    void set_voice_limit(int count) override;
    void set_amplification(int) override {}
    void set_master_volume(VoiceGroup group, int volume) override;
    void forget(pc::FarPtr record) override;

    // The card's volume register for a linear gain of gain_q24 / 2^24.
    static uint16_t volume_register(uint32_t gain_q24);
    // The card's frequency control for a period, with this many voices running.
    static uint16_t frequency_control(int32_t period, uint32_t clock_hz, int active_voices);

private:
    struct Voice {
        VoiceGroup group = VoiceGroup::music;
        SampleSpan first;
        SampleSpan loop;
        bool sounding = false;
        int32_t period = 0;
        uint32_t clock_hz = period_clock_hz;
        int volume = 0;
        uint8_t balance = balance_centre;
    };

    bool valid(int voice) const { return voice >= 0 && voice < voice_count; }
    void write_frequency(int voice);
    void write_volume(int voice);
    void write_loop(int voice, uint32_t address);
    void silence(int voice);

    UltrasoundPorts& ports_;
    const UltrasoundMemory& memory_;
    std::array<Voice, voice_count> voices_{};
    std::array<int, 2> master_ = {255, 255};
    int limit_ = voice_count;
    int active_voices_ = 14;
};

}  // namespace soundkit
