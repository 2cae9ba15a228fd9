/*
 * Plays two notes back to back through timer channel 2 and opens the speaker gate for them; the
 * gate stays open between the notes and closes only at the end.
 */
#include "picture/speaker_beep.h"

#include <cstdint>

#include "crt/crt.h"

namespace korvax {

namespace {
constexpr uint8_t channel2_square_wave = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint8_t speaker_gate_bits = 0x03;     // bit 0 gates channel 2, bit 1 feeds the speaker
constexpr uint32_t pit_clock_hz = 1193181;

// The divisor must fit 16 bits, so the frequency must be at least 19 Hz. 300 Hz gives 3977
// (0x0F89), sent as 0x89, then 0x0F.
void tone(pc::Cpu& m, uint32_t frequency_hz, unsigned duration_ms) {
    const uint16_t divisor = static_cast<uint16_t>(pit_clock_hz / frequency_hz);
    m.outp(pc::ports::pit_control, channel2_square_wave);
    m.outp(pc::ports::pit_channel2, static_cast<uint8_t>(divisor));
    m.outp(pc::ports::pit_channel2, static_cast<uint8_t>(divisor >> 8));
    m.outp(pc::ports::system_control, static_cast<uint8_t>(m.inp(pc::ports::system_control) | speaker_gate_bits));
    pc::crt_delay(m, duration_ms);
}
}  // namespace

void error_beep(pc::Cpu& m) {
    tone(m, 300, 200);
    tone(m, 250, 150);
    // Clearing just the two gate bits keeps the port's other settings.
    m.outp(pc::ports::system_control, static_cast<uint8_t>(m.inp(pc::ports::system_control) & ~speaker_gate_bits));
}

}  // namespace korvax
