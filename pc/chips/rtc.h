#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "pc/core/civil_time.h"
#include "pc/core/device_context.h"

namespace pc {

// The battery-backed real-time clock and its CMOS RAM (an MC146818) at ports
// 70h (register index; bit 7 is the NMI mask) and 71h (data). It starts at
// the machine's power-on time and runs with emulated time. Registers 0, 2
// and 4 are seconds, minutes and hours, 6 the day of the week, 7-9 day,
// month and year of the century, 32h the century; as the BIOS leaves it,
// register B selects BCD and the 24-hour clock, and the program may change
// both. Register A's update-in-progress bit is set for the last 244 us
// before each second. The clock raises no interrupts.
class Rtc final : public PortDevice {
public:
    Rtc(const DeviceContext& context, const CivilTime& power_on);
    ~Rtc() override;
    Rtc(const Rtc&) = delete;
    Rtc& operator=(const Rtc&) = delete;

    // What the clock reads now.
    CivilTime now();

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;

private:
    using Seconds = std::chrono::sys_seconds;

    Seconds current() const;
    uint8_t encode(int value) const;
    int decode(uint8_t value) const;
    uint8_t read_register(uint8_t index);
    void write_register(uint8_t index, uint8_t value);
    void set_field(uint8_t index, int value);
    int64_t next_second_ps(int64_t now_ps) const;

    PortBus& bus_;
    Timeline& timeline_;
    Seconds base_;  // the clock's reading at base_ps_
    int64_t base_ps_ = 0;
    bool halted_ = false;  // register B's SET bit stops the updates
    uint8_t index_ = 0;
    std::array<uint8_t, 128> ram_{};  // registers A-D and the CMOS bytes; the time is kept in base_
};

}  // namespace pc
