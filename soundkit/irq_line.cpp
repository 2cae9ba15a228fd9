#include "soundkit/irq_line.h"

#include "pc/pc.h"

namespace soundkit {

namespace {
constexpr int cascade = 2;

uint16_t mask_port(int irq) { return irq >= 8 ? pc::ports::pic_slave_data : pc::ports::pic_master_data; }
// IRQ 10 gives bit 2 (04h) of the slave's mask.
uint8_t mask_bit(int irq) { return static_cast<uint8_t>(1u << (irq & 7)); }
}  // namespace

bool IrqLine::valid(int irq) { return pc::card_wiring::offers(pc::card_wiring::irqs, irq); }

void IrqLine::hook(pc::Cpu& m, int irq, pc::FarPtr handler) {
    irq_ = irq;
    old_vector_ = pc::dos_get_vector(m, pc::interrupt_vector::of_irq(irq));
    pc::dos_set_vector(m, pc::interrupt_vector::of_irq(irq), handler);
    const uint8_t mask = m.inp(mask_port(irq));
    was_masked_ = (mask & mask_bit(irq)) != 0;
    // Opened only once the vector is set, so that the first interrupt let through finds the new
    // handler.
    m.outp(mask_port(irq), static_cast<uint8_t>(mask & ~mask_bit(irq)));
    if (irq >= 8) {
        m.outp(pc::ports::pic_master_data,
               static_cast<uint8_t>(m.inp(pc::ports::pic_master_data) & ~mask_bit(cascade)));
    }
}

void IrqLine::release(pc::Cpu& m) {
    if (irq_ < 0) return;
    // Closed before the old vector returns; a line that was open before hook stays open.
    if (was_masked_) m.outp(mask_port(irq_), static_cast<uint8_t>(m.inp(mask_port(irq_)) | mask_bit(irq_)));
    pc::dos_set_vector(m, pc::interrupt_vector::of_irq(irq_), old_vector_);
    irq_ = -1;
}

void IrqLine::end_of_interrupt(pc::Cpu& m) const {
    if (irq_ >= 8) m.outp(pc::ports::pic_slave_command, pc::pic_command::end_of_interrupt);
    m.outp(pc::ports::pic_master_command, pc::pic_command::end_of_interrupt);
}

}  // namespace soundkit
