#pragma once

#include <cstdint>

#include "pc/core/far_ptr.h"
#include "pc/core/memory_map.h"

// The interrupt vectors as the BIOS and DOS lay them out.
namespace pc::interrupt_vector {

constexpr uint8_t master_irq_base = 0x08;  // IRQ 0-7
constexpr uint8_t slave_irq_base = 0x70;   // IRQ 8-15
constexpr uint8_t timer = master_irq_base;
constexpr uint8_t irq2 = master_irq_base + 2;  // a PC/XT card's line; on an AT its requests come through IRQ 9
constexpr uint8_t user_timer = 0x1C;           // called by the BIOS at every timer tick
constexpr uint8_t font_8x8_upper = 0x1F;       // points at characters 128-255 of the 8 x 8 set
constexpr uint8_t graphics_font = 0x43;        // points at the characters a graphics mode draws

constexpr uint8_t of_irq(int irq) {
    return static_cast<uint8_t>(irq < 8 ? master_irq_base + irq : slave_irq_base + irq - 8);
}

// Where the far pointer of a vector is kept.
constexpr FarPtr slot(uint8_t vector) {
    return {memory_map::interrupt_table_segment, static_cast<uint16_t>(vector * 4)};
}

}  // namespace pc::interrupt_vector
