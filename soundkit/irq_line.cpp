#include "soundkit/irq_line.h"

#include "pc/pc.h"

namespace soundkit {

namespace {
constexpr uint16_t master_command = 0x20;
constexpr uint16_t master_mask = 0x21;
constexpr uint16_t slave_command = 0xA0;
constexpr uint16_t slave_mask = 0xA1;
constexpr uint8_t end_of_interrupt_command = 0x20;
constexpr int cascade = 2;

uint16_t mask_port(int irq) { return irq >= 8 ? slave_mask : master_mask; }
uint8_t mask_bit(int irq) { return static_cast<uint8_t>(1u << (irq & 7)); }
}  // namespace

bool IrqLine::valid(int irq) { return pc::card_wiring::offers(pc::card_wiring::irqs, irq); }

uint8_t IrqLine::vector_of(int irq) { return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8); }

void IrqLine::hook(pc::Machine& m, int irq, pc::FarPtr handler) {
    irq_ = irq;
    old_vector_ = pc::dos_get_vector(m, vector_of(irq));
    pc::dos_set_vector(m, vector_of(irq), handler);
    const uint8_t mask = m.inp(mask_port(irq));
    was_masked_ = (mask & mask_bit(irq)) != 0;
    m.outp(mask_port(irq), static_cast<uint8_t>(mask & ~mask_bit(irq)));
    if (irq >= 8) m.outp(master_mask, static_cast<uint8_t>(m.inp(master_mask) & ~mask_bit(cascade)));
}

void IrqLine::release(pc::Machine& m) {
    if (irq_ < 0) return;
    if (was_masked_) m.outp(mask_port(irq_), static_cast<uint8_t>(m.inp(mask_port(irq_)) | mask_bit(irq_)));
    pc::dos_set_vector(m, vector_of(irq_), old_vector_);
    irq_ = -1;
}

void IrqLine::end_of_interrupt(pc::Machine& m) const {
    if (irq_ >= 8) m.outp(slave_command, end_of_interrupt_command);
    m.outp(master_command, end_of_interrupt_command);
}

}  // namespace soundkit
