#pragma once

#include <cstdint>
#include <span>

namespace pc {
class Cpu;
}

namespace soundkit {

// The Gravis Ultrasound's registers and memory as the kit reaches them,
// through the card's ports at its base.
class UltrasoundPorts {
public:
    // GF1 registers.
    static constexpr uint8_t voice_control = 0x00;
    static constexpr uint8_t frequency = 0x01;
    static constexpr uint8_t start_high = 0x02;
    static constexpr uint8_t start_low = 0x03;
    static constexpr uint8_t end_high = 0x04;
    static constexpr uint8_t end_low = 0x05;
    static constexpr uint8_t volume = 0x09;
    static constexpr uint8_t current_high = 0x0A;
    static constexpr uint8_t current_low = 0x0B;
    static constexpr uint8_t pan = 0x0C;
    static constexpr uint8_t ramp_control = 0x0D;
    static constexpr uint8_t active_voices = 0x0E;
    static constexpr uint8_t timer_enable = 0x45;
    static constexpr uint8_t timer1_count = 0x46;
    static constexpr uint8_t reset = 0x4C;

    static constexpr uint8_t voice_stopped = 0x03;  // stopped, and told to stop
    static constexpr uint8_t voice_looping = 0x08;
    static constexpr uint8_t timer1_bit = 0x04;  // in 45h, and in the status at 2X6h

    UltrasoundPorts(pc::Cpu& m, uint16_t base) : m_(m), base_(base) {}

    void select_voice(int voice);
    void write8(uint8_t reg, uint8_t value);
    void write16(uint8_t reg, uint16_t value);
    // A voice's address register pair, address in bytes.
    void write_address(uint8_t high_reg, uint32_t address);

    void poke(uint32_t address, uint8_t value);
    uint8_t peek(uint32_t address);
    void write_memory(uint32_t address, std::span<const uint8_t> bytes);

    void set_mix_control(uint8_t value);
    uint8_t irq_status();
    // Starts (or stops) the GF1's timers through the AdLib-style pair at 2X8h/2X9h.
    void run_timers(uint8_t which);

private:
    void set_memory_address(uint32_t address);

    pc::Cpu& m_;
    uint16_t base_;
};

}  // namespace soundkit
