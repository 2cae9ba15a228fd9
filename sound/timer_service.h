#pragma once

#include <cstdint>

#include "pc/pc.h"

// The timer service: takes over interrupt 8, runs the PIT's channel 0 at a
// chosen rate, calls one far routine on every tick and keeps feeding the
// interrupt 8 handler it found at 18.2 Hz, so the BIOS tick count and the
// DOS clock keep their pace. Its state is one record in the program's data
// segment, zero when the program starts.
namespace korvax {

void timer_start(pc::Cpu& m);  // nothing when already installed
// hz must be at least 19, so that 1193182 / hz fits the PIT's 16 bits. Nothing when not installed.
void timer_set_rate(pc::Cpu& m, uint16_t hz);
void timer_set_callback(pc::Cpu& m, pc::FarPtr routine);  // stored at once, installed or not
void timer_stop(pc::Cpu& m);                              // nothing when not installed
// Sets the DOS time and date from the real-time clock; a date DOS refuses leaves the date as it was.
void restore_dos_time(pc::Cpu& m);

// The service's record as it stands, for looking at.
struct TimerServiceState {
    pc::FarPtr old_timer_vector;
    pc::FarPtr timer_callback;
    uint16_t callback_busy = 0;
    uint16_t timer_installed = 0;
    uint16_t timer_step = 0;
    uint16_t timer_accumulator = 0;
};
TimerServiceState timer_service_state(pc::Cpu& m);

}  // namespace korvax
