#pragma once

#include <cstdint>

#include "pc/core/card_wiring.h"

namespace pc {

enum class SoundBlasterModel : uint8_t {
    none,
    sound_blaster_2,    // DSP 2.01: 8-bit mono, normal and high-speed DMA
    sound_blaster_pro,  // DSP 3.02 and a mixer: 8-bit stereo, interleaved
    sound_blaster_16,   // DSP 4.05: 16-bit stereo as well
};

// The sound cards fitted in the PC, as the host's options give them.
struct SoundCardSettings {
    SoundBlasterModel sound_blaster = SoundBlasterModel::sound_blaster_16;
    CardWiring sound_blaster_wiring{0x220, 5, 1};
    bool ultrasound = true;
    CardWiring ultrasound_wiring{0x240, 11, 3};
};

}  // namespace pc
