#include "pc/services.h"

#include "pc/bios/bios.h"
#include "pc/bios/video_bios.h"
#include "pc/chips/keyboard.h"
#include "pc/machine.h"

namespace pc {

namespace {
// Services a program calls in a loop to wait; see Machine::service_poll.
enum ServicePoll : int { poll_key_peek = 1, poll_dos_time, poll_dos_date };
}  // namespace

uint16_t bios_read_key(Machine& m) {
    m.service_call();
    const int64_t started_ps = m.now_ps();
    for (;;) {
        if (const auto key = m.bios().pop_key()) return *key;
        const int64_t idle_ps = m.settings().idle_escape_ps;
        if (idle_ps > 0 && !m.keyboard().keys_to_come() && m.now_ps() - started_ps >= idle_ps) {
            m.keyboard().press(key_words::escape);
            continue;
        }
        m.idle();
    }
}

std::optional<uint16_t> bios_peek_key(Machine& m) {
    m.service_poll(poll_key_peek);
    return m.bios().peek_key();
}

void bios_set_video_mode(Machine& m, uint8_t mode) {
    m.service_call();
    m.video_bios().set_mode(mode);
}

BiosFontInfo bios_get_font(Machine& m, uint8_t selector) {
    m.service_call();
    return m.video_bios().font_info(selector);
}

FarPtr dos_get_vector(Machine& m, uint8_t vector) {
    m.service_call();
    return m.dos().get_vector(vector);
}

void dos_set_vector(Machine& m, uint8_t vector, FarPtr handler) {
    m.service_call();
    m.dos().set_vector(vector, handler);
}

DosDate dos_get_date(Machine& m) {
    m.service_poll(poll_dos_date);
    return m.dos().get_date();
}

bool dos_set_date(Machine& m, int year, int month, int day) {
    m.service_call();
    return m.dos().set_date(year, month, day);
}

DosTime dos_get_time(Machine& m) {
    m.service_poll(poll_dos_time);
    return m.dos().get_time();
}

bool dos_set_time(Machine& m, const DosTime& time) {
    m.service_call();
    return m.dos().set_time(time);
}

}  // namespace pc
