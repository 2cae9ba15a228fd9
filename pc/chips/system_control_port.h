#pragma once

#include <cstdint>

#include "pc/chips/pit.h"
#include "pc/core/device_context.h"

namespace pc {

// System control port B at 61h. Bit 0 is the gate of timer channel 2 and
// bit 1 lets its output through to the speaker, which sounds while both are
// set; bits 2 and 3 switch the parity and channel checks and read back as
// written. Reads add bit 4, which toggles with every memory refresh (channel
// 1's period), and bit 5, the output of timer channel 2.
class SystemControlPort final : public PortDevice {
public:
    static constexpr uint8_t timer2_gate = 0x01;
    static constexpr uint8_t speaker_data = 0x02;

    SystemControlPort(const DeviceContext& context, Pit& pit);
    ~SystemControlPort() override;
    SystemControlPort(const SystemControlPort&) = delete;
    SystemControlPort& operator=(const SystemControlPort&) = delete;

    bool gate() const { return (written_ & timer2_gate) != 0; }
    bool speaker_enabled() const { return (written_ & speaker_data) != 0; }
    // Who hears the speaker bits; null for no one.
    void watch_speaker(SpeakerWatcher* watcher) { speaker_watcher_ = watcher; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;

private:
    static constexpr uint8_t writable_bits = 0x0F;
    static constexpr uint8_t refresh_toggle = 0x10;
    static constexpr uint8_t timer2_output = 0x20;

    PortBus& bus_;
    Timeline& timeline_;
    Pit& pit_;
    SpeakerWatcher* speaker_watcher_ = nullptr;
    uint8_t written_ = 0;
};

}  // namespace pc
