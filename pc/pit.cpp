/*
 * Models the timer by arithmetic on emulated time instead of counting down: a channel keeps its
 * load time and period, and counts and period ends are worked out from them. Port writes go
 * through control and load, while channel 0 also gives the timeline its next event. Changing
 * channel 0 therefore has to end in a reschedule, or the tick would come at the old time.
 */
#include "pc/pit.h"

#include "pc/clock.h"
#include "pc/machine.h"

namespace pc {

Pit::Pit(Machine& machine) : machine_(machine) { machine_.bus().attach(0x40, 0x43, *this); }

Pit::~Pit() { machine_.bus().detach(*this); }

int64_t Pit::period_end_ps(const Channel& channel, int64_t period_number) const {
    // With a period of 65536 the product with ps_per_second outgrows 64 bits at the 141st period,
    // hence the wider type. Measuring from the load each time keeps rounding from adding up over
    // many ticks.
    const __int128 clocks = static_cast<__int128>(period_number) * channel.period;
    return channel.load_ps + static_cast<int64_t>(clocks * ps_per_second / input_hz);
}

uint16_t Pit::current_count(const Channel& channel) const {
    const __int128 elapsed = static_cast<__int128>(machine_.now_ps() - channel.load_ps) * input_hz / ps_per_second;
    const auto into_period = static_cast<uint32_t>(elapsed % channel.period);
    // The result runs from the full period down to 1: with period 1000 and 1250 clocks elapsed it
    // is 750. A full 65536 wraps to 0 in 16 bits.
    return static_cast<uint16_t>(channel.period - into_period);
}

void Pit::control(uint8_t value) {
    const int index = value >> 6;
    if (index == 3) return;  // the 8254's read-back command: nothing here needs it
    Channel& channel = channels_[index];
    const auto access = static_cast<Access>((value >> 4) & 3);
    if (access == Access::latch) {
        // Latching copies the count while the channel runs on, so that a low and a high read give
        // halves of the same value.
        channel.latch = current_count(channel);
        channel.latched = true;
        channel.read_high_next = false;
        return;
    }
    channel.access = access;
    channel.mode = (value >> 1) & 7;
    if (channel.mode > 5) channel.mode -= 4;  // modes 6 and 7 are 2 and 3
    channel.write_high_next = false;
    channel.read_high_next = false;
    channel.latched = false;
    // A new control word stops the counter until its count is written.
    channel.counting = false;
    if (index == 0) machine_.reschedule();
}

void Pit::load(int index, uint16_t count) {
    Channel& channel = channels_[index];
    channel.period = count == 0 ? 65536 : count;
    channel.load_ps = machine_.now_ps();
    // Ticks are counted from load_ps, so both are reset together; old ticks would push the next
    // interrupt too far ahead and keep a one-shot from firing again.
    channel.ticks = 0;
    channel.counting = true;
    if (index == 0) machine_.reschedule();
}

uint8_t Pit::read8(uint16_t port) {
    if (port == 0x43) return 0xFF;
    Channel& channel = channels_[port - 0x40];
    const uint16_t value = channel.latched ? channel.latch : current_count(channel);
    uint8_t result = 0;
    switch (channel.access) {
    case Access::low:
        result = static_cast<uint8_t>(value);
        channel.latched = false;
        break;
    case Access::high:
        result = static_cast<uint8_t>(value >> 8);
        channel.latched = false;
        break;
    default:
        result = static_cast<uint8_t>(channel.read_high_next ? value >> 8 : value);
        if (channel.read_high_next) channel.latched = false;
        channel.read_high_next = !channel.read_high_next;
    }
    return result;
}

void Pit::write8(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        control(value);
        return;
    }
    const int index = port - 0x40;
    Channel& channel = channels_[index];
    switch (channel.access) {
    case Access::low:
        load(index, value);
        break;
    case Access::high:
        load(index, static_cast<uint16_t>(value << 8));
        break;
    default:
        // The first byte is only kept; the second starts the new period. Writing 0x9C, then 0x2E
        // loads 0x2E9C, which is 11932 clocks, about 100 ticks a second.
        if (!channel.write_high_next) {
            channel.low_byte = value;
            channel.write_high_next = true;
        } else {
            channel.write_high_next = false;
            load(index, static_cast<uint16_t>(channel.low_byte | value << 8));
        }
    }
}

int64_t Pit::next_event_ps() const {
    const Channel& channel = channels_[0];
    if (!channel.counting) return never_ps;
    if (channel.mode == 0 && channel.ticks > 0) return never_ps;  // one-shot: fired once
    return period_end_ps(channel, channel.ticks + 1);
}

void Pit::run_event(int64_t) {
    // This moves next_event_ps on to the following period; without it the same event would stay
    // due.
    ++channels_[0].ticks;
    machine_.raise_irq(0);
}

}  // namespace pc
