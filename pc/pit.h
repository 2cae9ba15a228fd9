#pragma once

#include <cstdint>

#include "pc/port_bus.h"
#include "pc/timed_device.h"

namespace pc {

class Machine;

// The 8253/8254 programmable interval timer: three counters on a 1 193 182 Hz
// input clock. Channel 0 raises IRQ 0 at the end of every period; channel 2
// drives the speaker. Ports 40h-42h are the counters, 43h the control word.
class Pit final : public PortDevice, public TimedDevice {
public:
    static constexpr int64_t input_hz = 1'193'182;

    explicit Pit(Machine& machine);
    ~Pit() override;
    Pit(const Pit&) = delete;
    Pit& operator=(const Pit&) = delete;

    // The period of a channel in input clocks (a loaded count of 0 means 65536).
    uint32_t period(int channel) const { return channels_[channel].period; }
    uint8_t mode(int channel) const { return channels_[channel].mode; }
    // When channel 0's period was last loaded, and how many ticks it gave since.
    int64_t channel0_load_ps() const { return channels_[0].load_ps; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    int64_t next_event_ps() const override;
    void run_event(int64_t now_ps) override;

private:
    enum class Access : uint8_t { latch, low, high, low_high };

    struct Channel {
        uint8_t mode = 3;
        Access access = Access::low_high;
        bool write_high_next = false;
        bool read_high_next = false;
        uint8_t low_byte = 0;
        uint32_t period = 65536;
        bool counting = true;
        int64_t load_ps = 0;
        int64_t ticks = 0;  // periods completed since load_ps
        bool latched = false;
        uint16_t latch = 0;
    };

    void control(uint8_t value);
    void load(int index, uint16_t count);
    uint16_t current_count(const Channel& channel) const;
    int64_t period_end_ps(const Channel& channel, int64_t period_number) const;

    Machine& machine_;
    Channel channels_[3];
};

}  // namespace pc
