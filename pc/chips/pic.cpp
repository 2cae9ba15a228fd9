/*
 * Collects interrupt requests from devices, picks the one to be taken next and hands over its
 * vector. raise latches a request, acknowledge moves it from requested to in service, and an
 * end-of-interrupt command releases it. The slave feeds the master's cascade input, so its
 * interrupts occupy both chips until each gets its own end of interrupt. Whatever alters a
 * request, in-service or mask bit must finish with update_deliverable, which passes on whether
 * anything can be taken.
 */
#include "pc/chips/pic.h"

#include "pc/core/interrupt_vectors.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
// Command port: ICW1, or an OCW2 or OCW3 by bits 3-4.
constexpr uint8_t icw1 = 0x10;
constexpr uint8_t icw1_needs_icw4 = 0x01;
constexpr uint8_t ocw3_mask = 0x18;
constexpr uint8_t ocw3 = 0x08;
constexpr uint8_t ocw3_set_read = 0x02;  // bit 0 then picks the in-service register
constexpr uint8_t ocw3_read_isr = 0x01;
constexpr int ocw2_kind_shift = 5;
constexpr int ocw2_non_specific_eoi = 1;
constexpr int ocw2_specific_eoi = 3;
constexpr uint8_t ocw2_line = 0x07;
constexpr uint8_t icw2_vector_base = 0xF8;

// As the BIOS leaves them: timer, keyboard and cascade open on the master;
// on the slave the real-time clock and IRQ 9, where cards wired to IRQ 2
// arrive; every other card line closed.
constexpr uint8_t master_power_on_mask = 0xB8;
constexpr uint8_t slave_power_on_mask = 0xFC;

int chip_of(uint16_t port) { return port == ports::pic_slave_command || port == ports::pic_slave_data ? 1 : 0; }
bool data_port(uint16_t port) { return port == ports::pic_master_data || port == ports::pic_slave_data; }
}  // namespace

Pic::Pic(PortBus& bus) : bus_(bus) {
    bus_.attach(ports::pic_master_command, ports::pic_master_data, *this);
    bus_.attach(ports::pic_slave_command, ports::pic_slave_data, *this);
    chips_[0].vector_base = interrupt_vector::master_irq_base;
    chips_[1].vector_base = interrupt_vector::slave_irq_base;
    chips_[0].imr = master_power_on_mask;
    chips_[1].imr = slave_power_on_mask;
    update_deliverable();
}

Pic::~Pic() { bus_.detach(*this); }

void Pic::raise(int irq) {
    irq = irq_line::arriving(irq);
    if (irq < 0 || irq > 15) return;
    // A slave line also counts as masked when the master's cascade input is: IRQ 9 needs slave bit
    // 1 and the master's cascade bit both clear. The request is latched below either way, so one
    // raised while masked can still be delivered after unmasking.
    const bool masked =
        (chips_[irq / 8].imr >> (irq % 8) & 1) != 0 || (irq >= 8 && (chips_[0].imr >> irq_line::cascade & 1) != 0);
    (masked ? record_.unheard : record_.heard) |= static_cast<uint16_t>(1u << irq);
    chips_[irq / 8].irr |= static_cast<uint8_t>(1u << (irq % 8));
    update_deliverable();
}

std::optional<int> Pic::highest_deliverable(const Chip& chip, uint8_t requests) {
    for (int line = 0; line < 8; ++line) {
        const uint8_t bit = static_cast<uint8_t>(1u << line);
        if (chip.isr & bit) return std::nullopt;  // that or a higher priority is being served
        if ((requests & bit) && !(chip.imr & bit)) return line;
    }
    return std::nullopt;
}

uint8_t Pic::master_requests() const {
    uint8_t requests = chips_[0].irr;
    // Worked out afresh rather than stored in the master's irr, so the cascade request ends by
    // itself once the slave has nothing to deliver.
    if (highest_deliverable(chips_[1], chips_[1].irr)) requests |= 1u << irq_line::cascade;
    return requests;
}

void Pic::update_deliverable() { set_deliverable(highest_deliverable(chips_[0], master_requests()).has_value()); }

std::optional<uint8_t> Pic::acknowledge() {
    const auto line = highest_deliverable(chips_[0], master_requests());
    if (!line) return std::nullopt;
    Chip& master = chips_[0];
    const uint8_t bit = static_cast<uint8_t>(1u << *line);
    master.isr |= bit;
    if (*line != irq_line::cascade) {
        master.irr &= static_cast<uint8_t>(~bit);
        update_deliverable();
        ++delivered_[static_cast<size_t>(*line)];
        return static_cast<uint8_t>(master.vector_base + *line);
    }
    // A slave interrupt marks both chips: IRQ 9 sets the cascade bit in the master's isr and bit 1
    // in the slave's, and returns the slave's base plus 1. The search repeats the one behind the
    // cascade request, and the slave has not changed since, so it finds the same line.
    Chip& slave = chips_[1];
    const int slave_line = *highest_deliverable(slave, slave.irr);
    const uint8_t slave_bit = static_cast<uint8_t>(1u << slave_line);
    slave.isr |= slave_bit;
    slave.irr &= static_cast<uint8_t>(~slave_bit);
    update_deliverable();
    ++delivered_[static_cast<size_t>(8 + slave_line)];
    return static_cast<uint8_t>(slave.vector_base + slave_line);
}

void Pic::command(Chip& chip, uint8_t value) {
    if (value & icw1) {  // starts initialisation
        // Pending requests are dropped and all lines opened, but the old vector base stays until
        // ICW2 arrives at the data port.
        chip.imr = 0;
        chip.isr = 0;
        chip.irr = 0;
        chip.read_isr = false;
        chip.expect_icw4 = value & icw1_needs_icw4;
        chip.init_step = 2;
        return;
    }
    if ((value & ocw3_mask) == ocw3) {
        if (value & ocw3_set_read) chip.read_isr = value & ocw3_read_isr;
        return;
    }
    const int kind = value >> ocw2_kind_shift;
    if (kind == ocw2_non_specific_eoi) {  // the highest priority in service
        for (int line = 0; line < 8; ++line) {
            if (chip.isr & (1u << line)) {
                chip.isr &= static_cast<uint8_t>(~(1u << line));
                break;
            }
        }
    } else if (kind == ocw2_specific_eoi) {
        chip.isr &= static_cast<uint8_t>(~(1u << (value & ocw2_line)));
    }
}

// ICW2 loses its low three bits, which acknowledge fills with the line number. ICW3 and ICW4 are
// only counted off, their values unused; the data port then becomes the mask again.
void Pic::data(Chip& chip, uint8_t value) {
    switch (chip.init_step) {
    case 2:
        chip.vector_base = value & icw2_vector_base;
        chip.init_step = 3;
        return;
    case 3:
        chip.init_step = chip.expect_icw4 ? 4 : 0;
        return;
    case 4:
        chip.init_step = 0;
        return;
    default:  // OCW1
        record_.opened |= static_cast<uint16_t>((chip.imr & ~value & 0xFF) << (8 * (&chip - chips_)));
        chip.imr = value;
    }
}

uint8_t Pic::read8(uint16_t port) {
    Chip& chip = chips_[chip_of(port)];
    if (data_port(port)) return chip.imr;
    return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::write8(uint16_t port, uint8_t value) {
    Chip& chip = chips_[chip_of(port)];
    if (data_port(port)) {
        data(chip, value);
    } else {
        command(chip, value);
    }
    update_deliverable();
}

}  // namespace pc
