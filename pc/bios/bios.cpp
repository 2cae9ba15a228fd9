#include "pc/bios/bios.h"

#include <functional>
#include <string>

#include "pc/core/memory_map.h"

namespace pc {

namespace {
FarPtr bda(uint16_t offset) { return {memory_map::bios_data_segment, offset}; }

uint16_t next_slot(uint16_t offset) {
    offset = static_cast<uint16_t>(offset + 2);
    return offset >= memory_map::bda_keyboard_buffer_end ? memory_map::bda_keyboard_buffer : offset;
}
}  // namespace

Bios::Bios(Cpu& cpu) : cpu_(cpu) {
    CodeRegistry& code = cpu_.code();
    code.place(return_address, "bios.iret", [] {});
    code.place(timer_handler_address, "bios.int08", [this] { timer_interrupt(); });

    Memory& memory = cpu_.memory();
    for (int vector = 0; vector < 256; ++vector) {
        memory.write_far(FarPtr(memory_map::interrupt_table_segment, static_cast<uint16_t>(vector * 4)),
                         return_address);
    }
    memory.write_far(FarPtr(memory_map::interrupt_table_segment, 0x08 * 4), timer_handler_address);
    install_irq_defaults();

    memory.write16(bda(memory_map::bda_keyboard_head), memory_map::bda_keyboard_buffer);
    memory.write16(bda(memory_map::bda_keyboard_tail), memory_map::bda_keyboard_buffer);
}

FarPtr Bios::irq_default_address(int irq) { return FarPtr(0xF000, static_cast<uint16_t>(0xE800 + irq * 0x10)); }

void Bios::install_irq_defaults() {
    CodeRegistry& code = cpu_.code();
    Memory& memory = cpu_.memory();
    auto set_vector = [&](int vector, FarPtr handler) {
        memory.write_far(FarPtr(memory_map::interrupt_table_segment, static_cast<uint16_t>(vector * 4)), handler);
    };
    for (int irq = 1; irq < 16; ++irq) {
        if (irq == 2) continue;  // the cascade: its requests arrive as IRQ 9
        const int vector = irq < 8 ? 0x08 + irq : 0x70 + irq - 8;
        std::function<void()> handler = [this, irq] { unexpected_irq(irq); };
        if (irq == 1) handler = [this] { cpu_.outp(0x20, 0x20); };
        // What a card wired to IRQ 2 raises: acknowledged on the slave, then
        // handed to the IRQ 2 vector, where a program written for a PC/XT hooks it.
        if (irq == 9)
            handler = [this] {
                cpu_.outp(0xA0, 0x20);
                cpu_.interrupt(0x0A);
            };
        const FarPtr address = irq_default_address(irq);
        code.place(address, "bios.irq" + std::to_string(irq), std::move(handler));
        set_vector(vector, address);
    }
    set_vector(0x0A, irq_default_address(2));
    code.place(irq_default_address(2), "bios.irq2", [this] { unexpected_irq(2); });
}

// An interrupt nobody hooked: the line is masked so that it cannot come back
// and block the lines below it, and the controller is acknowledged.
void Bios::unexpected_irq(int irq) {
    if (irq >= 8) {
        cpu_.outp(0xA1, static_cast<uint8_t>(cpu_.inp(0xA1) | 1u << (irq - 8)));
        cpu_.outp(0xA0, 0x20);
    } else {
        cpu_.outp(0x21, static_cast<uint8_t>(cpu_.inp(0x21) | 1u << irq));
    }
    cpu_.outp(0x20, 0x20);
}

uint32_t Bios::tick_count() { return cpu_.memory().read32(bda(memory_map::bda_tick_count)); }

void Bios::set_tick_count(uint32_t ticks) { cpu_.memory().write32(bda(memory_map::bda_tick_count), ticks); }

bool Bios::take_midnight_flag() {
    Memory& memory = cpu_.memory();
    const bool passed = memory.read8(bda(memory_map::bda_midnight_flag)) != 0;
    memory.write8(bda(memory_map::bda_midnight_flag), 0);
    return passed;
}

void Bios::timer_interrupt() {
    uint32_t ticks = tick_count() + 1;
    if (ticks >= ticks_per_day) {
        ticks = 0;
        cpu_.memory().write8(bda(memory_map::bda_midnight_flag), 1);
    }
    set_tick_count(ticks);
    cpu_.interrupt(0x1C);  // the user timer hook
    cpu_.outp(0x20, 0x20);
}

bool Bios::push_key(uint16_t key_word) {
    Memory& memory = cpu_.memory();
    const uint16_t tail = memory.read16(bda(memory_map::bda_keyboard_tail));
    const uint16_t next = next_slot(tail);
    if (next == memory.read16(bda(memory_map::bda_keyboard_head))) return false;
    memory.write16(bda(tail), key_word);
    memory.write16(bda(memory_map::bda_keyboard_tail), next);
    return true;
}

std::optional<uint16_t> Bios::peek_key() {
    Memory& memory = cpu_.memory();
    const uint16_t head = memory.read16(bda(memory_map::bda_keyboard_head));
    if (head == memory.read16(bda(memory_map::bda_keyboard_tail))) return std::nullopt;
    return memory.read16(bda(head));
}

std::optional<uint16_t> Bios::pop_key() {
    const auto key = peek_key();
    if (key) {
        Memory& memory = cpu_.memory();
        const uint16_t head = memory.read16(bda(memory_map::bda_keyboard_head));
        memory.write16(bda(memory_map::bda_keyboard_head), next_slot(head));
    }
    return key;
}

}  // namespace pc
