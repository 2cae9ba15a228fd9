#pragma once

#include <cstdint>

// The module effect commands by name: ProTracker's sixteen, with its
// numbers, and the extended commands that command E carries in the high
// nibble of its parameter.
namespace soundkit {

enum class Effect : uint8_t {
    arpeggio = 0x0,  // with parameter 0: no effect at all
    portamento_up = 0x1,
    portamento_down = 0x2,
    tone_portamento = 0x3,
    vibrato = 0x4,
    tone_portamento_volume_slide = 0x5,
    vibrato_volume_slide = 0x6,
    tremolo = 0x7,
    balance = 0x8,  // nothing in ProTracker; the channel's balance here
    sample_offset = 0x9,
    volume_slide = 0xA,
    position_jump = 0xB,
    set_volume = 0xC,
    pattern_break = 0xD,
    extended = 0xE,
    set_speed = 0xF,  // below 32: ticks per row; 32 and up: tempo
};

enum class ExtendedEffect : uint8_t {
    filter = 0x0,  // the Amiga's low-pass filter: nothing to do here
    fine_portamento_up = 0x1,
    fine_portamento_down = 0x2,
    glissando = 0x3,
    vibrato_waveform = 0x4,
    finetune = 0x5,
    pattern_loop = 0x6,  // 0: mark the start; x: play back to it x more times
    tremolo_waveform = 0x7,
    unused = 0x8,
    retrigger = 0x9,
    fine_volume_up = 0xA,
    fine_volume_down = 0xB,
    note_cut = 0xC,
    note_delay = 0xD,
    pattern_delay = 0xE,
    invert_loop = 0xF,  // rewrites the sample's loop in ProTracker: not played here
};

constexpr uint8_t effect_number(Effect effect) { return static_cast<uint8_t>(effect); }

// The parameter of command E that carries `effect` with its argument `x` (0-15).
constexpr uint8_t extended_parameter(ExtendedEffect effect, int x = 0) {
    return static_cast<uint8_t>(static_cast<uint8_t>(effect) << 4 | (x & 0x0F));
}
constexpr ExtendedEffect extended_effect(uint8_t parameter) { return static_cast<ExtendedEffect>(parameter >> 4); }

}  // namespace soundkit
