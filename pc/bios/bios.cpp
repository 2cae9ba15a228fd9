/*
 * Sets up the interrupt vectors and the handlers behind them, and keeps the tick count and
 * keyboard buffer in emulated memory rather than in C++ fields, so a program that reads or changes
 * the BIOS data area directly works on the same state. Hardware interrupts enter through the
 * vectors, run as registered C++ handlers and are acknowledged by port writes. Keys go in at the
 * tail and come out at the head.
 */
#include "pc/bios/bios.h"

#include <functional>
#include <string>

#include "pc/core/bios_data_area.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/interrupts.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
namespace bda = bios_data_area;

constexpr uint16_t irq_defaults_offset = 0xE800;  // in the BIOS ROM, 16 bytes a line

uint16_t next_slot(uint16_t offset) {
    // Slots are words, so the last one, 003Ch, is followed by 001Eh again.
    offset = static_cast<uint16_t>(offset + 2);
    return offset >= bda::keyboard_buffer_end ? bda::keyboard_buffer : offset;
}
}  // namespace

Bios::Bios(Cpu& cpu) : cpu_(cpu) {
    CodeRegistry& code = cpu_.code();
    code.place(return_address, "bios.iret", [] {});
    code.place(timer_handler_address, "bios.int08", [this] { timer_interrupt(); });

    Memory& memory = cpu_.memory();
    // Every vector first gets the bare return; the timer and IRQ entries must be written after
    // this loop, or it would overwrite them.
    for (int vector = 0; vector < 256; ++vector) {
        memory.write_far(interrupt_vector::slot(static_cast<uint8_t>(vector)), return_address);
    }
    memory.write_far(interrupt_vector::slot(interrupt_vector::timer), timer_handler_address);
    install_irq_defaults();

    memory.write16(bda::at(bda::keyboard_head), bda::keyboard_buffer);
    memory.write16(bda::at(bda::keyboard_tail), bda::keyboard_buffer);
}

FarPtr Bios::irq_default_address(int irq) {
    // Handlers sit 16 bytes apart: IRQ 5 gets offset E850h.
    return FarPtr(memory_map::bios_rom_segment, static_cast<uint16_t>(irq_defaults_offset + irq * 0x10));
}

void Bios::install_irq_defaults() {
    CodeRegistry& code = cpu_.code();
    Memory& memory = cpu_.memory();
    auto set_vector = [&](uint8_t vector, FarPtr handler) {
        memory.write_far(interrupt_vector::slot(vector), handler);
    };
    for (int irq = 1; irq < 16; ++irq) {
        if (irq == irq_line::cascade) continue;  // its requests arrive as IRQ 9
        std::function<void()> handler = [this, irq] { unexpected_irq(irq); };
        // IRQ 1 is only acknowledged, not masked as unexpected_irq would do, so it can keep
        // arriving.
        if (irq == 1) handler = [this] { cpu_.outp(ports::pic_master_command, pic_command::end_of_interrupt); };
        // What a card wired to IRQ 2 raises: acknowledged on the slave, then
        // handed to the IRQ 2 vector, where a program written for a PC/XT hooks it.
        if (irq == irq_line::of_irq2)
            handler = [this] {
                // Only the slave is acknowledged here; the master's acknowledgement is left to the
                // handler that vector 0Ah reaches.
                cpu_.outp(ports::pic_slave_command, pic_command::end_of_interrupt);
                cpu_.interrupt(interrupt_vector::irq2);
            };
        const FarPtr address = irq_default_address(irq);
        code.place(address, "bios.irq" + std::to_string(irq), std::move(handler));
        set_vector(interrupt_vector::of_irq(irq), address);
    }
    set_vector(interrupt_vector::irq2, irq_default_address(2));
    code.place(irq_default_address(2), "bios.irq2", [this] { unexpected_irq(2); });
}

// An interrupt nobody hooked: the line is masked so that it cannot come back
// and block the lines below it, and the controller is acknowledged.
void Bios::unexpected_irq(int irq) {
    if (irq >= 8) {
        cpu_.outp(ports::pic_slave_data, static_cast<uint8_t>(cpu_.inp(ports::pic_slave_data) | 1u << (irq - 8)));
        cpu_.outp(ports::pic_slave_command, pic_command::end_of_interrupt);
    } else {
        cpu_.outp(ports::pic_master_data, static_cast<uint8_t>(cpu_.inp(ports::pic_master_data) | 1u << irq));
    }
    cpu_.outp(ports::pic_master_command, pic_command::end_of_interrupt);
}

uint32_t Bios::tick_count() { return cpu_.memory().read32(bda::at(bda::tick_count)); }

void Bios::set_tick_count(uint32_t ticks) { cpu_.memory().write32(bda::at(bda::tick_count), ticks); }

bool Bios::take_midnight_flag() {
    Memory& memory = cpu_.memory();
    const bool passed = memory.read8(bda::at(bda::midnight_flag)) != 0;
    memory.write8(bda::at(bda::midnight_flag), 0);
    return passed;
}

void Bios::timer_interrupt() {
    uint32_t ticks = tick_count() + 1;
    // The count runs from 0 to 1800AFh; the next tick makes it 0 and raises the flag, which no
    // later tick clears.
    if (ticks >= ticks_per_day) {
        ticks = 0;
        cpu_.memory().write8(bda::at(bda::midnight_flag), 1);
    }
    set_tick_count(ticks);
    // The user hook is called before the acknowledgement, so IRQ 0 is still in service when it
    // starts and the lower lines wait.
    cpu_.interrupt(interrupt_vector::user_timer);
    cpu_.outp(ports::pic_master_command, pic_command::end_of_interrupt);
}

bool Bios::push_key(uint16_t key_word) {
    Memory& memory = cpu_.memory();
    const uint16_t tail = memory.read16(bda::at(bda::keyboard_tail));
    const uint16_t next = next_slot(tail);
    // Equal head and tail mean empty, so a key that would make them equal is refused: 16 slots
    // hold 15 keys.
    if (next == memory.read16(bda::at(bda::keyboard_head))) return false;
    memory.write16(bda::at(tail), key_word);
    memory.write16(bda::at(bda::keyboard_tail), next);
    return true;
}

std::optional<uint16_t> Bios::peek_key() {
    Memory& memory = cpu_.memory();
    const uint16_t head = memory.read16(bda::at(bda::keyboard_head));
    if (head == memory.read16(bda::at(bda::keyboard_tail))) return std::nullopt;
    return memory.read16(bda::at(head));
}

std::optional<uint16_t> Bios::pop_key() {
    const auto key = peek_key();
    if (key) {
        Memory& memory = cpu_.memory();
        const uint16_t head = memory.read16(bda::at(bda::keyboard_head));
        memory.write16(bda::at(bda::keyboard_head), next_slot(head));
    }
    return key;
}

}  // namespace pc
