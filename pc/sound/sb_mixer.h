#pragma once

#include <array>
#include <cstdint>

#include "pc/sound/sound_cards.h"

namespace pc {

// The mixer chip of the Sound Blaster Pro and 16: an index at base + 4 and
// its register at base + 5. Register 0Eh bit 1 puts the DSP's 8-bit output
// into stereo; on the 16, 80h and 81h read back the card's interrupt line
// and DMA channel (jumpered here: writes change nothing) and 82h tells which
// kind of interrupt is pending. The volume registers keep what is written
// and do not change the output.
class SbMixer {
public:
    static constexpr uint8_t output_control = 0x0E;
    static constexpr uint8_t stereo_bit = 0x02;
    static constexpr uint8_t irq_select = 0x80;
    static constexpr uint8_t dma_select = 0x81;
    static constexpr uint8_t irq_status = 0x82;
    static constexpr uint8_t irq_status_8bit = 0x01;
    static constexpr uint8_t irq_status_16bit = 0x02;

    SbMixer(SoundBlasterModel model, const CardWiring& wiring);

    void select(uint8_t index) { index_ = index; }
    uint8_t read(uint8_t pending_irqs) const;
    void write(uint8_t value);
    bool stereo() const { return (registers_[output_control] & stereo_bit) != 0; }

private:
    void reset();

    SoundBlasterModel model_;
    CardWiring wiring_;
    uint8_t index_ = 0;
    std::array<uint8_t, 256> registers_{};
};

}  // namespace pc
