#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"
#include "soundkit/pattern.h"
#include "soundkit/period.h"

namespace soundkit {

// One music channel, ProTracker's way: what the row set (the channel's own
// period and volume) apart from what the voice was last told (`voice_period`,
// `voice_volume`), which vibrato, arpeggio and tremolo bend for a tick.
struct Channel {
    Event event;  // the row's event; its command runs on the other ticks

    // The instrument and where a note starts in its data (sample offset moves it).
    pc::FarPtr record;
    uint8_t instrument = 0;
    uint32_t start = 0;                    // bytes into the data
    uint32_t length = 0;                   // bytes played from `start` before the loop takes over
    uint32_t loop_start = 0;               // bytes into the data
    uint32_t loop_length = 0;              // 0: the sound ends after its first pass
    uint16_t rate_hz = reference_rate_hz;  // the note's reference rate; E5x replaces it

    int32_t period = 0;
    uint8_t volume = 0;
    uint8_t balance = 0;

    struct TonePortamento {
        int32_t target = 0;  // 0: none, or reached
        uint8_t speed = 0;
        bool upwards = false;  // towards smaller periods
        bool glissando = false;
    } porta;

    struct Oscillator {
        uint8_t command = 0;  // speed in the high nibble, depth in the low
        uint8_t position = 0;
        uint8_t waveform = 0;  // 0 sine, 1 ramp down, 2-3 square; +4 keeps the position on new notes
    } vibrato, tremolo;

    uint8_t sample_offset = 0;  // in 256 bytes, kept for 900
    uint8_t loop_row = 0;       // E60
    uint8_t loop_count = 0;
    size_t loop_log = SIZE_MAX;  // where the loop's first row stands in the player's log of rows read

    bool empty_note = false;  // the last note played an empty sample: a lone instrument starts at once

    int32_t voice_period = 0;
    int voice_volume = 0;
    bool volume_bent = false;  // tremolo set the voice's volume on this tick
};

}  // namespace soundkit
