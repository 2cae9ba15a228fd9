#include "pc/chips/system_control_port.h"

#include <algorithm>

#include "pc/core/port_map.h"
#include "pc/machine.h"

namespace pc {

SystemControlPort::SystemControlPort(Machine& machine) : machine_(machine) {
    machine_.bus().attach(ports::system_control, ports::system_control, *this);
}

SystemControlPort::~SystemControlPort() { machine_.bus().detach(*this); }

uint8_t SystemControlPort::read8(uint16_t) {
    const int64_t now = machine_.now_ps();
    const Pit& pit = machine_.pit();
    uint8_t value = written_;
    if (pit.periods_completed(1, now) & 1) value |= refresh_toggle;
    if (pit.output(2, now)) value |= timer2_output;
    return value;
}

void SystemControlPort::write8(uint16_t, uint8_t value) {
    machine_.speaker_changing();
    written_ = value & writable_bits;
    machine_.pit().set_gate(2, gate());
}

int64_t SystemControlPort::next_change_ps(uint16_t, int64_t now_ps) {
    const Pit& pit = machine_.pit();
    return std::min(pit.next_output_change_ps(1, now_ps), pit.next_output_change_ps(2, now_ps));
}

}  // namespace pc
