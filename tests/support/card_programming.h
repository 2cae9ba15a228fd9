#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/machine.h"
#include "pc/services.h"

// What a DOS program does to reach a sound card, written out port by port
// for the cards' tests.
namespace test {

inline pc::MachineSettings card_settings(pc::SoundBlasterModel model, pc::CardWiring blaster = {0x220, 5, 1},
                                         bool ultrasound = false, pc::CardWiring gus = {0x240, 11, 3}) {
    pc::MachineSettings s;
    s.sound_cards.sound_blaster = model;
    s.sound_cards.sound_blaster_wiring = blaster;
    s.sound_cards.ultrasound = ultrasound;
    s.sound_cards.ultrasound_wiring = gus;
    return s;
}

// A buffer for DMA in the program's data segment, which lies inside one 64 KiB page.
inline pc::FarPtr dma_buffer(pc::Machine& m, const std::vector<uint8_t>& bytes) {
    const pc::FarPtr buffer = m.program_data("test dma buffer", 8192);
    m.memory().write_block(buffer, bytes);
    return buffer;
}

// Single transfers from memory to the card, auto-initialised: the buffer round and round.
inline void program_dma(pc::Machine& m, int channel, pc::FarPtr buffer, uint32_t bytes, bool unmask = true) {
    const uint32_t linear = buffer.linear();
    const uint16_t count = static_cast<uint16_t>(bytes - 1);
    const uint16_t page_ports[] = {0x87, 0x83, 0x81, 0x82};
    m.outp(0x0A, static_cast<uint8_t>(0x04 | channel));
    m.outp(0x0C, 0);
    m.outp(0x0B, static_cast<uint8_t>(0x58 | channel));
    m.outp(static_cast<uint16_t>(2 * channel), static_cast<uint8_t>(linear));
    m.outp(static_cast<uint16_t>(2 * channel), static_cast<uint8_t>(linear >> 8));
    m.outp(page_ports[channel], static_cast<uint8_t>(linear >> 16));
    m.outp(static_cast<uint16_t>(2 * channel + 1), static_cast<uint8_t>(count));
    m.outp(static_cast<uint16_t>(2 * channel + 1), static_cast<uint8_t>(count >> 8));
    if (unmask) m.outp(0x0A, static_cast<uint8_t>(channel));
}

// The DSP's reset: true when AAh comes back at base + 0Ah.
inline bool dsp_reset(pc::Machine& m, uint16_t base) {
    m.outp(base + 6, 1);
    m.outp(base + 6, 0);
    for (int i = 0; i < 16; ++i) {
        if (m.inp(base + 0xE) & 0x80) return m.inp(base + 0xA) == 0xAA;
    }
    return false;
}

inline void dsp_write(pc::Machine& m, uint16_t base, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
        while (m.inp(base + 0xC) & 0x80) {
        }
        m.outp(base + 0xC, b);
    }
}

// A handler on a card's line (not 2) that counts its interrupts and acknowledges the card and the controllers.
inline void count_interrupts(pc::Machine& m, int irq, int& count, std::function<void()> acknowledge) {
    const pc::FarPtr handler = m.program_routine("test card interrupt", [&m, &count, irq, acknowledge] {
        ++count;
        acknowledge();
        if (irq >= 8) m.outp(0xA0, 0x20);
        m.outp(0x20, 0x20);
    });
    pc::dos_set_vector(m, static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8), handler);
    const uint16_t mask_port = irq < 8 ? 0x21 : 0xA1;
    m.outp(mask_port, static_cast<uint8_t>(m.inp(mask_port) & ~(1u << (irq & 7))));
}

}  // namespace test
