/*
 * Carries a program's BIOS and DOS requests to the firmware in two steps: the CPU is told of the
 * call, then the firmware answers. That order lets the answer take in whatever passing time and
 * interrupts changed during the first step. Requests that programs repeat while waiting go through
 * service_poll, with a number for each kind.
 */
#include "pc/services.h"

namespace pc {

namespace {
// Services a program calls in a loop to wait; see Cpu::service_poll.
enum ServicePoll : int { poll_key_peek = 1, poll_dos_time, poll_dos_date };
}  // namespace

uint16_t bios_read_key(Cpu& m) {
    m.service_call();
    return m.firmware().read_key();
}

std::optional<uint16_t> bios_peek_key(Cpu& m) {
    // Polling comes first, so a key that arrives during it can already be seen by this peek.
    m.service_poll(poll_key_peek);
    return m.firmware().peek_key();
}

void bios_set_video_mode(Cpu& m, uint8_t mode) {
    m.service_call();
    m.firmware().set_video_mode(mode);
}

BiosFontInfo bios_get_font(Cpu& m, uint8_t selector) {
    m.service_call();
    return m.firmware().font_info(selector);
}

FarPtr dos_get_vector(Cpu& m, uint8_t vector) {
    m.service_call();
    return m.firmware().get_vector(vector);
}

void dos_set_vector(Cpu& m, uint8_t vector, FarPtr handler) {
    m.service_call();
    m.firmware().set_vector(vector, handler);
}

DosDate dos_get_date(Cpu& m) {
    m.service_poll(poll_dos_date);
    return m.firmware().get_date();
}

bool dos_set_date(Cpu& m, int year, int month, int day) {
    m.service_call();
    return m.firmware().set_date(year, month, day);
}

DosTime dos_get_time(Cpu& m) {
    m.service_poll(poll_dos_time);
    return m.firmware().get_time();
}

bool dos_set_time(Cpu& m, const DosTime& time) {
    m.service_call();
    return m.firmware().set_time(time);
}

}  // namespace pc
