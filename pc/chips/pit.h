#pragma once

#include <cstdint>

#include "pc/core/device_context.h"

namespace pc {

// Told before timer channel 2's output or port 61h's speaker bits change, so
// that what sounded until then is worked out with the settings that made it.
class SpeakerWatcher {
public:
    virtual ~SpeakerWatcher() = default;
    virtual void before_change() = 0;
};

// The 8253/8254 programmable interval timer: three counters on a 1 193 182 Hz
// input clock. Ports 40h-42h are the counters, 43h the control word.
// Channel 0 raises IRQ 0 on every rising edge of its output (the system
// tick); channel 1 paces the memory refresh; channel 2's gate and output are
// wired to system control port B (61h) and the speaker.
//
// Counting is binary (the BCD bit is ignored), a count takes effect at the
// moment it is written, and the 8254's read-back command is not fitted:
// nothing that runs here uses them.
class Pit final : public PortDevice, public TimedDevice {
public:
    static constexpr int64_t input_hz = 1'193'182;

    explicit Pit(const DeviceContext& context);
    ~Pit() override;
    Pit(const Pit&) = delete;
    Pit& operator=(const Pit&) = delete;

    // The loaded count of a channel in input clocks (a written 0 means 65536).
    uint32_t period(int channel) const { return channels_[channel].count; }
    uint8_t mode(int channel) const { return channels_[channel].mode; }

    // The gate input. Channels 0 and 1 are tied high; channel 2's follows bit 0 of port 61h.
    void set_gate(int channel, bool high);
    bool gate(int channel) const { return channels_[channel].gate; }
    // Who hears channel 2 (the speaker); null for no one.
    void watch_channel2(SpeakerWatcher* watcher) { channel2_watcher_ = watcher; }

    // The level of a channel's output line at at_ps, which is not before the
    // channel was last written to or gated.
    bool output(int channel, int64_t at_ps) const;
    // The first moment after after_ps at which the output changes; never_ps if it stays.
    int64_t next_output_change_ps(int channel, int64_t after_ps) const;
    // Whole periods the channel has counted since its count was loaded (or it was triggered).
    int64_t periods_completed(int channel, int64_t at_ps) const;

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
        uint32_t count = 65536;
        bool loaded = true;  // a count was written after the last control word
        bool gate = true;
        bool counting = true;       // clocks are being counted (the gate allows it, a one-shot was triggered)
        bool triggered = false;     // modes 1 and 5: the gate's rising edge has started a count
        int64_t start_ps = 0;       // when counting from `count` began
        int64_t paused_clocks = 0;  // modes 0 and 4: clocks counted before the gate went low
        int64_t edges = 0;          // rising output edges raised as IRQ 0 since start_ps
        bool latched = false;
        uint16_t latch = 0;
    };

    static bool periodic(const Channel& c) { return c.mode == 2 || c.mode == 3; }
    static bool output_after(const Channel& c, int64_t clocks);
    int64_t clocks_at(const Channel& c, int64_t at_ps) const;
    int64_t clock_time_ps(const Channel& c, int64_t clock) const;
    int64_t next_rising_edge_ps(const Channel& c) const;
    void control(uint8_t value);
    void load(int index, uint16_t value);
    void start_counting(Channel& c);
    uint16_t current_count(const Channel& c) const;
    void before_change(int index);
    void changed(int index);

    PortBus& bus_;
    Timeline& timeline_;
    InterruptLines& irqs_;
    SpeakerWatcher* channel2_watcher_ = nullptr;
    Channel channels_[3];
};

}  // namespace pc
