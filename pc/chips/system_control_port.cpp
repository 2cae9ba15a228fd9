/*
 * Answers reads with the bits last written plus two worked out from the timer at that moment, and
 * passes writes on to the speaker's watcher and the timer's gate.
 */
#include "pc/chips/system_control_port.h"

#include <algorithm>

#include "pc/core/port_map.h"

namespace pc {

SystemControlPort::SystemControlPort(const DeviceContext& context, Pit& pit)
    : bus_(context.ports), timeline_(context.timeline), pit_(pit) {
    bus_.attach(ports::system_control, ports::system_control, *this);
}

SystemControlPort::~SystemControlPort() { bus_.detach(*this); }

uint8_t SystemControlPort::read8(uint16_t) {
    const int64_t now = timeline_.now_ps();
    uint8_t value = written_;
    if (pit_.periods_completed(1, now) & 1) value |= refresh_toggle;
    if (pit_.output(2, now)) value |= timer2_output;
    return value;
}

void SystemControlPort::write8(uint16_t, uint8_t value) {
    // The watcher goes first: it sums the sound up to now from written_ and the timer, which must
    // still hold the old settings.
    if (speaker_watcher_ != nullptr) speaker_watcher_->before_change();
    written_ = value & writable_bits;
    pit_.set_gate(2, gate());
}

int64_t SystemControlPort::next_change_ps(uint16_t, int64_t now_ps) {
    return std::min(pit_.next_output_change_ps(1, now_ps), pit_.next_output_change_ps(2, now_ps));
}

}  // namespace pc
