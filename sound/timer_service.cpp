#include "sound/timer_service.h"

namespace korvax {

namespace {
constexpr uint32_t pit_input_hz = 1'193'182;
constexpr uint8_t pit_channel0_square_wave = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint16_t full_count_step = 0xFFFF;        // the full count of 65536, one short

// The service's record in the program's data segment.
namespace field {
constexpr uint16_t old_timer_vector = 0;  // far pointer
constexpr uint16_t timer_callback = 4;    // far routine
constexpr uint16_t callback_busy = 8;
constexpr uint16_t timer_installed = 10;
constexpr uint16_t timer_step = 12;
constexpr uint16_t timer_accumulator = 14;
constexpr uint16_t size_bytes = 16;
}  // namespace field

pc::FarPtr state(pc::Cpu& m) { return m.program_data("timer service", field::size_bytes); }

uint16_t get16(pc::Cpu& m, uint16_t at) { return m.memory().read16(state(m) + at); }
void put16(pc::Cpu& m, uint16_t at, uint16_t value) { m.memory().write16(state(m) + at, value); }

void program_pit(pc::Cpu& m, uint16_t count) {
    m.disable();  // the control byte and both count bytes go out as one unit
    m.outp(pc::ports::pit_control, pit_channel0_square_wave);
    m.outp(pc::ports::pit_channel0, static_cast<uint8_t>(count));
    m.outp(pc::ports::pit_channel0, static_cast<uint8_t>(count >> 8));
    m.enable();
}

// The interrupt 8 handler. Its entry saves every 32-bit register and the
// segment registers and loads the program's data segment; here that is
// the machine's business, so the body is the handler's own work.
void timer_interrupt(pc::Cpu& m) {
    pc::Memory& memory = m.memory();
    const pc::FarPtr s = state(m);
    if (memory.read16(s + field::callback_busy) == 0) {
        memory.write16(s + field::callback_busy, 1);
        m.call_far(memory.read_far(s + field::timer_callback));
        memory.write16(s + field::callback_busy, 0);
    }
    const uint32_t sum = uint32_t{memory.read16(s + field::timer_accumulator)} + memory.read16(s + field::timer_step);
    memory.write16(s + field::timer_accumulator, static_cast<uint16_t>(sum));
    if (sum > 0xFFFF) {
        // The old handler acknowledges the interrupt controller itself.
        m.call_far_as_interrupt(memory.read_far(s + field::old_timer_vector));
    } else {
        m.outp(pc::ports::pic_master_command, pc::pic_command::end_of_interrupt);
    }
}
}  // namespace

void timer_start(pc::Cpu& m) {
    if (get16(m, field::timer_installed) != 0) return;
    pc::Memory& memory = m.memory();
    memory.write_far(state(m) + field::timer_callback, m.program_routine("timer_empty_callback", [] {}));
    memory.write_far(state(m) + field::old_timer_vector, pc::dos_get_vector(m, pc::interrupt_vector::timer));
    put16(m, field::callback_busy, 0);
    pc::dos_set_vector(m, pc::interrupt_vector::timer,
                       m.program_routine("timer_interrupt", [&m] { timer_interrupt(m); }));
    program_pit(m, 0);
    put16(m, field::timer_step, full_count_step);
    put16(m, field::timer_installed, static_cast<uint16_t>(get16(m, field::timer_installed) + 1));
}

void timer_set_rate(pc::Cpu& m, uint16_t hz) {
    if (get16(m, field::timer_installed) == 0) return;
    // hz of 0 is outside the contract; it is kept from dividing by zero and gives the full count.
    const auto count = static_cast<uint16_t>(hz == 0 ? 0 : pit_input_hz / hz);
    put16(m, field::timer_step, count);
    program_pit(m, count);
}

void timer_set_callback(pc::Cpu& m, pc::FarPtr routine) {
    m.memory().write_far(state(m) + field::timer_callback, routine);
}

void timer_stop(pc::Cpu& m) {
    if (get16(m, field::timer_installed) == 0) return;
    program_pit(m, 0);
    pc::dos_set_vector(m, pc::interrupt_vector::timer, m.memory().read_far(state(m) + field::old_timer_vector));
    put16(m, field::timer_installed, static_cast<uint16_t>(get16(m, field::timer_installed) - 1));
}

void restore_dos_time(pc::Cpu& m) {
    // The clock runs in BCD and 24-hour mode.
    auto read_clock = [&m](uint8_t index) {
        m.outp(pc::ports::rtc_index, index);
        const uint8_t bcd = m.inp(pc::ports::rtc_data);
        return (bcd >> 4) * 10 + (bcd & 0x0F);
    };
    const int seconds = read_clock(pc::rtc_register::seconds);
    const int minutes = read_clock(pc::rtc_register::minutes);
    const int hours = read_clock(pc::rtc_register::hours);
    pc::dos_set_time(m, {hours, minutes, seconds, 0});
    const int day = read_clock(pc::rtc_register::day);
    const int month = read_clock(pc::rtc_register::month);
    const int year = read_clock(pc::rtc_register::year);
    pc::dos_set_date(m, 1900 + year, month, day);
}

TimerServiceState timer_service_state(pc::Cpu& m) {
    TimerServiceState out;
    pc::Memory& memory = m.memory();
    out.old_timer_vector = memory.read_far(state(m) + field::old_timer_vector);
    out.timer_callback = memory.read_far(state(m) + field::timer_callback);
    out.callback_busy = get16(m, field::callback_busy);
    out.timer_installed = get16(m, field::timer_installed);
    out.timer_step = get16(m, field::timer_step);
    out.timer_accumulator = get16(m, field::timer_accumulator);
    return out;
}

}  // namespace korvax
