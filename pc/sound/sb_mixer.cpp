/*
 * Keeps the mixer's 256 registers behind one index: select() picks a register, and read() and
 * write() then act on it. On the 16, three registers are answered from the card's wiring and its
 * pending interrupts instead of the array.
 */
#include "pc/sound/sb_mixer.h"

namespace pc {

namespace {
constexpr uint8_t reset_register = 0x00;

uint8_t irq_select_bits(uint8_t irq) {
    switch (irq) {
    case 2:
        return 0x01;
    case 5:
        return 0x02;
    case 7:
        return 0x04;
    case 10:
        return 0x08;
    default:  // a line the 16's register has no bit for
        return 0x00;
    }
}
}  // namespace

SbMixer::SbMixer(SoundBlasterModel model, const CardWiring& wiring) : model_(model), wiring_(wiring) { reset(); }

// The index stays where it was.
void SbMixer::reset() {
    registers_.fill(0);
    for (uint8_t volume : {0x04, 0x22, 0x26, 0x28}) registers_[volume] = 0x99;  // the chip's middle settings
}

uint8_t SbMixer::read(uint8_t pending_irqs) const {
    if (model_ == SoundBlasterModel::sound_blaster_16) {
        switch (index_) {
        case irq_select:
            return irq_select_bits(wiring_.irq);
        case dma_select:
            return static_cast<uint8_t>(1u << (wiring_.dma_channel & 3));
        case irq_status:
            return pending_irqs;
        default:
            break;
        }
    }
    return registers_[index_];
}

void SbMixer::write(uint8_t value) {
    // Any value written here resets the registers.
    if (index_ == reset_register) {
        reset();
        return;
    }
    // Dropped on every model, so these array entries stay 0 on a card other than the 16.
    if (index_ == irq_select || index_ == dma_select || index_ == irq_status) return;
    registers_[index_] = value;
}

}  // namespace pc
