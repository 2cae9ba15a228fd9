#include "pc/chips/pit.h"

#include "pc/core/clock.h"
#include "pc/core/port_map.h"

namespace pc {

namespace {
constexpr uint32_t refresh_count = 18;  // what the BIOS gives channel 1: a refresh every 15 us
}  // namespace

Pit::Pit(const DeviceContext& context) : bus_(context.ports), timeline_(context.timeline), irqs_(context.irqs) {
    for (Channel& c : channels_) c.start_ps = timeline_.now_ps();
    channels_[1].mode = 2;
    channels_[1].count = refresh_count;
    channels_[2].gate = false;  // port 61h starts with the speaker's gate closed
    channels_[2].counting = false;
    bus_.attach(ports::pit_channel0, ports::pit_control, *this);
}

Pit::~Pit() { bus_.detach(*this); }

int64_t Pit::clocks_at(const Channel& c, int64_t at_ps) const {
    if (!c.counting) return c.paused_clocks;
    const __int128 elapsed = static_cast<__int128>(at_ps - c.start_ps) * input_hz / ps_per_second;
    return c.paused_clocks + static_cast<int64_t>(elapsed);
}

// The moment the channel's clock number `clock` arrives, rounded up so that
// clocks_at() of that moment is exactly `clock`.
int64_t Pit::clock_time_ps(const Channel& c, int64_t clock) const {
    const __int128 scaled = static_cast<__int128>(clock - c.paused_clocks) * ps_per_second;
    return c.start_ps + static_cast<int64_t>((scaled + input_hz - 1) / input_hz);
}

bool Pit::output_after(const Channel& c, int64_t clocks) {
    const int64_t n = c.count;
    switch (c.mode) {
    case 0:  // interrupt on terminal count: low until the count runs out
        return clocks >= n;
    case 1:  // one-shot: low from the gate's trigger until the count runs out
        return !c.triggered || clocks >= n;
    case 2:  // rate generator: low for the one clock before each reload
        return n < 2 || clocks % n != n - 1;
    case 3:  // square wave: high for the first (larger) half of each period
        return clocks % n < (n + 1) / 2;
    default:  // strobes (4, and 5 once triggered): low for one clock at the end of the count
        return clocks != n;
    }
}

bool Pit::output(int channel, int64_t at_ps) const {
    const Channel& c = channels_[channel];
    if (!c.loaded) return c.mode != 0;
    if (periodic(c) && !c.counting) return true;  // a low gate holds the output high
    return output_after(c, clocks_at(c, at_ps));
}

int64_t Pit::next_output_change_ps(int channel, int64_t after_ps) const {
    const Channel& c = channels_[channel];
    if (!c.loaded || !c.counting) return never_ps;
    const int64_t n = c.count;
    const int64_t clocks = clocks_at(c, after_ps);
    int64_t next = 0;
    switch (c.mode) {
    case 0:
    case 1:
        if (clocks >= n) return never_ps;
        next = n;
        break;
    case 2:
    case 3: {
        if (n < 2) return never_ps;
        const int64_t into = clocks % n;
        const int64_t fall = c.mode == 2 ? n - 1 : (n + 1) / 2;
        next = clocks - into + (into < fall ? fall : n);
        break;
    }
    default:
        if (clocks > n) return never_ps;
        next = clocks < n ? n : n + 1;
    }
    return clock_time_ps(c, next);
}

int64_t Pit::periods_completed(int channel, int64_t at_ps) const {
    const Channel& c = channels_[channel];
    return c.loaded ? clocks_at(c, at_ps) / c.count : 0;
}

uint16_t Pit::current_count(const Channel& c) const {
    const int64_t n = c.count;
    const int64_t clocks = clocks_at(c, timeline_.now_ps());
    switch (c.mode) {
    case 2:
        return static_cast<uint16_t>(n - clocks % n);
    case 3: {
        // Counts down by two through each half of the period.
        const int64_t into = clocks % n;
        const int64_t half = (n + 1) / 2;
        return static_cast<uint16_t>(n - 2 * (into < half ? into : into - half));
    }
    default:  // the one-shots count on past zero, wrapping to FFFFh
        return static_cast<uint16_t>(n - clocks);
    }
}

void Pit::changed(int index) {
    if (index == 0) timeline_.reschedule();
}

void Pit::before_change(int index) {
    if (index == 2 && channel2_watcher_ != nullptr) channel2_watcher_->before_change();
}

void Pit::control(uint8_t value) {
    const int index = value >> 6;
    if (index == 3) return;  // the 8254's read-back command
    before_change(index);
    Channel& c = channels_[index];
    const auto access = static_cast<Access>((value >> 4) & 3);
    if (access == Access::latch) {
        c.latch = current_count(c);
        c.latched = true;
        c.read_high_next = false;
        return;
    }
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are 2 and 3
    c.write_high_next = false;
    c.read_high_next = false;
    c.latched = false;
    // A new control word stops the counter until its count is written.
    c.loaded = false;
    c.counting = false;
    c.triggered = false;
    changed(index);
}

void Pit::start_counting(Channel& c) {
    c.start_ps = timeline_.now_ps();
    c.paused_clocks = 0;
    c.edges = 0;
    c.counting = true;
}

void Pit::load(int index, uint16_t value) {
    before_change(index);
    Channel& c = channels_[index];
    c.count = value == 0 ? 65536 : value;
    c.loaded = true;
    c.triggered = false;
    start_counting(c);
    // The one-shots of modes 1 and 5 wait for the gate; the others count while it is high.
    c.counting = c.gate && c.mode != 1 && c.mode != 5;
    changed(index);
}

void Pit::set_gate(int channel, bool high) {
    Channel& c = channels_[channel];
    if (c.gate == high) return;
    before_change(channel);
    c.gate = high;
    if (!c.loaded) return;
    if (c.mode == 0 || c.mode == 4) {  // the gate pauses and resumes the count
        if (high) {
            c.start_ps = timeline_.now_ps();
            c.counting = true;
        } else {
            c.paused_clocks = clocks_at(c, timeline_.now_ps());
            c.counting = false;
        }
    } else if (high) {  // a rising edge restarts the count (and triggers the one-shots)
        c.triggered = true;
        start_counting(c);
    } else if (periodic(c)) {
        c.counting = false;
    }
    changed(channel);
}

uint8_t Pit::read8(uint16_t port) {
    if (port == ports::pit_control) return 0xFF;
    Channel& c = channels_[port - ports::pit_channel0];
    const uint16_t value = c.latched ? c.latch : current_count(c);
    uint8_t result = 0;
    switch (c.access) {
    case Access::low:
        result = static_cast<uint8_t>(value);
        c.latched = false;
        break;
    case Access::high:
        result = static_cast<uint8_t>(value >> 8);
        c.latched = false;
        break;
    default:
        result = static_cast<uint8_t>(c.read_high_next ? value >> 8 : value);
        if (c.read_high_next) c.latched = false;
        c.read_high_next = !c.read_high_next;
    }
    return result;
}

void Pit::write8(uint16_t port, uint8_t value) {
    if (port == ports::pit_control) {
        control(value);
        return;
    }
    const int index = port - ports::pit_channel0;
    Channel& c = channels_[index];
    switch (c.access) {
    case Access::low:
        load(index, value);
        break;
    case Access::high:
        load(index, static_cast<uint16_t>(value << 8));
        break;
    default:
        if (!c.write_high_next) {
            c.low_byte = value;
            c.write_high_next = true;
        } else {
            c.write_high_next = false;
            load(index, static_cast<uint16_t>(c.low_byte | value << 8));
        }
    }
}

int64_t Pit::next_rising_edge_ps(const Channel& c) const {
    if (!c.loaded || !c.counting) return never_ps;
    const int64_t n = c.count;
    if (periodic(c)) return clock_time_ps(c, (c.edges + 1) * n);
    if (c.edges > 0) return never_ps;  // the one-shots rise once
    return clock_time_ps(c, c.mode <= 1 ? n : n + 1);
}

int64_t Pit::next_event_ps() const { return next_rising_edge_ps(channels_[0]); }

void Pit::run_event(int64_t) {
    ++channels_[0].edges;
    irqs_.raise(0);
}

}  // namespace pc
