#pragma once

#include <cstdint>
#include <optional>

#include "pc/chips/keyboard.h"
#include "pc/core/cpu.h"
#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

namespace pc {

// The system BIOS as far as a DOS program sees it: the vector table it sets
// up, its timer interrupt (IRQ 0) keeping the tick count in the BIOS data
// area, and the keyboard buffer behind interrupt 16h.
class Bios final : public KeyBuffer {
public:
    static constexpr FarPtr timer_handler_address{memory_map::bios_rom_segment, 0xFEA5};
    static constexpr FarPtr return_address{memory_map::bios_rom_segment, 0xFF53};  // a bare iret
    static constexpr uint32_t ticks_per_day = 0x1800B0;

    // Firmware runs on the CPU: its handlers do port I/O and software interrupts as a program does.
    explicit Bios(Cpu& cpu);

    uint32_t tick_count();
    void set_tick_count(uint32_t ticks);
    // Reads and clears the flag the timer sets when the tick count passes midnight.
    bool take_midnight_flag();

    // The 16-word keyboard buffer at 0040:001E, one slot always left empty.
    bool push_key(uint16_t key_word) override;  // false when the buffer is full
    std::optional<uint16_t> peek_key();
    std::optional<uint16_t> pop_key();

    // The BIOS's own handler of a hardware interrupt line (1 and 3-15, and 2's vector 0Ah).
    static FarPtr irq_default_address(int irq);

private:
    void timer_interrupt();
    void install_irq_defaults();
    void unexpected_irq(int irq);

    Cpu& cpu_;
};

}  // namespace pc
