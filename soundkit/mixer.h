#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "soundkit/records.h"
#include "soundkit/sample_source.h"
#include "soundkit/voices.h"

// The software mixer of the Sound Blaster family: sixteen voices of signed
// 8-bit samples, linearly interpolated, with volume ramps so that starts,
// cuts, volume jumps and the end of a sample without a loop do not click: a
// sample that runs out holds its last value through the ramp down. A voice at
// period 0 stands still and holds the value where it stopped, as a Paula
// voice holds its last output (ProTracker's arpeggio past its table's top
// plays period 0, which the Amiga gives as a level, not silence). A voice
// whose sample ran out still takes a loop given to it, at once, as the
// Amiga's voices go on with their next loop.
//
// Levels: with amplification 16 and both masters at 255, a full-scale sample
// at volume 64 on a voice balanced fully to one side reaches 1/8 of that
// side's full scale, so eight such voices fill it; the level grows in
// proportion to the amplification and to each master volume. A centred voice
// gives half of that to each side. Mono output is the mean of both sides.
namespace soundkit {

class Mixer final : public Voices {
public:
    static constexpr int min_amplification = 16;
    static constexpr int max_master_volume = 255;

    Mixer(SampleSource& samples, uint32_t rate_hz);

    void start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) override;
    void set_loop(int voice, const SampleSpan& loop) override;
    void set_period(int voice, int32_t period, uint32_t clock_hz) override;
    void set_volume(int voice, int volume) override;
    void set_balance(int voice, uint8_t balance) override;
    void stop(int voice) override;

    void set_voice_limit(int count) override;
    void set_amplification(int amplification) override;
    void set_master_volume(VoiceGroup group, int volume) override;
    void forget(pc::FarPtr record) override;

    // Adds the next accumulator.size() / 2 stereo frames of every sounding
    // voice into `accumulator` (left, right, left, ...), in units of 1/256 of
    // a 16-bit output step.
    void mix(std::span<int32_t> accumulator);

    uint32_t rate_hz() const { return rate_hz_; }
    bool voice_sounding(int voice) const;

private:
    struct Region {
        const int8_t* data = nullptr;
        uint32_t begin = 0;
        uint32_t end = 0;
        pc::FarPtr record;
        bool empty() const { return end <= begin; }
    };
    struct Voice {
        bool active = false;
        VoiceGroup group = VoiceGroup::music;
        Region pass;            // what plays now
        Region loop;            // what follows it, over and over
        uint64_t position = 0;  // 32.32 bytes into the pass's sample
        uint64_t step = 0;      // 32.32 bytes per output frame
        int32_t period = 0;
        uint32_t clock_hz = period_clock_hz;
        int volume = 0;
        uint8_t balance = balance_centre;
        bool stopping = false;  // fading out, then inactive
        bool ran_out = false;   // its sample ended without a loop to go on with
        int32_t held = 0;       // the last value of a sample that ran out, fading with the gain
        // Side gains in 1/256 steps, ramping towards their targets.
        int32_t gain_left = 0;
        int32_t gain_right = 0;
        int32_t target_left = 0;
        int32_t target_right = 0;
        int32_t ramp_left = 0;
        int32_t ramp_right = 0;
        int32_t ramp_frames = 0;
    };

    Region resolve(const SampleSpan& span);
    void update_gain(Voice& v);
    void ramp_to(Voice& v, int32_t left, int32_t right);
    void set_step(Voice& v);
    void mix_voice(Voice& v, int32_t* out, uint32_t frames);
    template <bool Ramping>
    void mix_run(Voice& v, int32_t* out, uint32_t frames);
    static int32_t value_at(const Voice& v);
    void mix_boundary_frame(Voice& v, int32_t* out);
    void mix_constant(Voice& v, int32_t* out, uint32_t frames, int32_t sample);
    void next_pass(Voice& v);
    bool valid(int voice) const { return voice >= 0 && voice < voice_count; }

    SampleSource& samples_;
    uint32_t rate_hz_;
    int32_t ramp_frames_;
    bool simd_;  // the processor can mix four frames at a time
    int voice_limit_ = voice_count;
    int amplification_ = min_amplification;
    std::array<int, 2> master_ = {max_master_volume, max_master_volume};
    std::array<Voice, voice_count> voices_{};
    std::array<Voice, voice_count> tails_{};  // the fading end of what a start cut off
};

// Output sample formats of the cards, from the accumulator, clipped.
struct Signed16Stereo {
    using Sample = int16_t;
    static constexpr int channels = 2;
};
struct Unsigned8Stereo {
    using Sample = uint8_t;
    static constexpr int channels = 2;
};
struct Unsigned8Mono {
    using Sample = uint8_t;
    static constexpr int channels = 1;
};

// Writes accumulator.size() / 2 frames in the format into `out`, which holds
// that many frames times Format::channels samples.
template <typename Format>
void write_output(std::span<const int32_t> accumulator, typename Format::Sample* out);

}  // namespace soundkit
