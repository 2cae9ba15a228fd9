#include "pc/chips/pic.h"

namespace pc {

namespace {
constexpr int cascade_input = 2;
}

Pic::Pic(PortBus& bus) : bus_(bus) {
    bus_.attach(0x20, 0x21, *this);
    bus_.attach(0xA0, 0xA1, *this);
    chips_[0].vector_base = 0x08;
    chips_[1].vector_base = 0x70;
    // As the BIOS leaves them: timer, keyboard and cascade open on the master;
    // on the slave the real-time clock and IRQ 9, where cards wired to IRQ 2
    // arrive; every other card line closed.
    chips_[0].imr = 0xB8;
    chips_[1].imr = 0xFC;
    update_deliverable();
}

Pic::~Pic() { bus_.detach(*this); }

void Pic::raise(int irq) {
    if (irq == cascade_input) irq = 9;
    if (irq < 0 || irq > 15) return;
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
    if (highest_deliverable(chips_[1], chips_[1].irr)) requests |= 1u << cascade_input;
    return requests;
}

void Pic::update_deliverable() { set_deliverable(highest_deliverable(chips_[0], master_requests()).has_value()); }

std::optional<uint8_t> Pic::acknowledge() {
    const auto line = highest_deliverable(chips_[0], master_requests());
    if (!line) return std::nullopt;
    Chip& master = chips_[0];
    const uint8_t bit = static_cast<uint8_t>(1u << *line);
    master.isr |= bit;
    if (*line != cascade_input) {
        master.irr &= static_cast<uint8_t>(~bit);
        update_deliverable();
        return static_cast<uint8_t>(master.vector_base + *line);
    }
    Chip& slave = chips_[1];
    const int slave_line = *highest_deliverable(slave, slave.irr);
    const uint8_t slave_bit = static_cast<uint8_t>(1u << slave_line);
    slave.isr |= slave_bit;
    slave.irr &= static_cast<uint8_t>(~slave_bit);
    update_deliverable();
    return static_cast<uint8_t>(slave.vector_base + slave_line);
}

void Pic::command(Chip& chip, uint8_t value) {
    if (value & 0x10) {  // ICW1 starts initialisation
        chip.imr = 0;
        chip.isr = 0;
        chip.irr = 0;
        chip.read_isr = false;
        chip.expect_icw4 = value & 0x01;
        chip.init_step = 2;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) chip.read_isr = value & 0x01;
        return;
    }
    // OCW2
    const int kind = value >> 5;
    if (kind == 1) {  // non-specific end of interrupt: the highest priority in service
        for (int line = 0; line < 8; ++line) {
            if (chip.isr & (1u << line)) {
                chip.isr &= static_cast<uint8_t>(~(1u << line));
                break;
            }
        }
    } else if (kind == 3) {  // specific end of interrupt
        chip.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
}

void Pic::data(Chip& chip, uint8_t value) {
    switch (chip.init_step) {
    case 2:
        chip.vector_base = value & 0xF8;
        chip.init_step = 3;
        return;
    case 3:
        chip.init_step = chip.expect_icw4 ? 4 : 0;
        return;
    case 4:
        chip.init_step = 0;
        return;
    default:
        chip.imr = value;  // OCW1
    }
}

uint8_t Pic::read8(uint16_t port) {
    Chip& chip = chips_[port >= 0xA0 ? 1 : 0];
    if (port & 1) return chip.imr;
    return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::write8(uint16_t port, uint8_t value) {
    Chip& chip = chips_[port >= 0xA0 ? 1 : 0];
    if (port & 1) {
        data(chip, value);
    } else {
        command(chip, value);
    }
    update_deliverable();
}

}  // namespace pc
