/*
 * Turns register and memory accesses into port reads and writes relative to the card's base. The
 * card remembers the selected voice between calls, so select_voice comes before write8, write16 or
 * write_address on a voice's registers. The register writes select their own register each time.
 * Card memory is reached one byte at a time, by setting an address in two registers and then using
 * one data port.
 */
#include "soundkit/ultrasound_ports.h"

#include "pc/pc.h"

namespace soundkit {

namespace {
constexpr uint16_t mix_control_port = 0x000;
constexpr uint16_t irq_status_port = 0x006;
constexpr uint16_t timer_control_port = 0x008;
constexpr uint16_t timer_data_port = 0x009;
constexpr uint16_t voice_select_port = 0x102;
constexpr uint16_t register_select_port = 0x103;
constexpr uint16_t data_low_port = 0x104;
constexpr uint16_t data_high_port = 0x105;
constexpr uint16_t memory_port = 0x107;
constexpr uint8_t memory_low = 0x43;
constexpr uint8_t memory_high = 0x44;
constexpr uint8_t adlib_timer_control = 0x04;
}  // namespace

void UltrasoundPorts::select_voice(int voice) { m_.outp(base_ + voice_select_port, static_cast<uint8_t>(voice)); }

void UltrasoundPorts::write8(uint8_t reg, uint8_t value) {
    m_.outp(base_ + register_select_port, reg);
    m_.outp(base_ + data_high_port, value);
}

void UltrasoundPorts::write16(uint8_t reg, uint16_t value) {
    m_.outp(base_ + register_select_port, reg);
    m_.outpw(base_ + data_low_port, value);
}

// The high register takes address bits 7-19, the low one bits 0-6 in its top seven bits: 12345h is
// written as 0246h and 8A00h.
void UltrasoundPorts::write_address(uint8_t high_reg, uint32_t address) {
    write16(high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}

void UltrasoundPorts::set_memory_address(uint32_t address) {
    write16(memory_low, static_cast<uint16_t>(address));
    write8(memory_high, static_cast<uint8_t>((address >> 16) & 0x0F));
}

void UltrasoundPorts::poke(uint32_t address, uint8_t value) {
    set_memory_address(address);
    m_.outp(base_ + memory_port, value);
}

uint8_t UltrasoundPorts::peek(uint32_t address) {
    set_memory_address(address);
    return m_.inp(base_ + memory_port);
}

// The high address only when it changes; the low word before every byte.
void UltrasoundPorts::write_memory(uint32_t address, std::span<const uint8_t> bytes) {
    // No address has this high part, so the first byte always sets the high register.
    uint32_t high = ~0u;
    for (const uint8_t byte : bytes) {
        if ((address >> 16) != high) {
            high = address >> 16;
            write8(memory_high, static_cast<uint8_t>(high & 0x0F));
            // write8 has left the high register selected, and the word writes below go to
            // whichever register is selected, so the low one must be selected again.
            m_.outp(base_ + register_select_port, memory_low);
        }
        m_.outpw(base_ + data_low_port, static_cast<uint16_t>(address));
        m_.outp(base_ + memory_port, byte);
        ++address;
    }
}

void UltrasoundPorts::set_mix_control(uint8_t value) { m_.outp(base_ + mix_control_port, value); }

uint8_t UltrasoundPorts::irq_status() { return m_.inp(base_ + irq_status_port); }

// Selects the timer control register, then writes the run bits to it; 0 stops the timers.
void UltrasoundPorts::run_timers(uint8_t which) {
    m_.outp(base_ + timer_control_port, adlib_timer_control);
    m_.outp(base_ + timer_data_port, which);
}

}  // namespace soundkit
