#pragma once

#include <cstdint>

#include "pc/core/audio.h"
#include "pc/core/clock.h"
#include "pc/core/port_bus.h"

namespace pc {

// The moments at which a device's frames fall: frame n at start + n / rate,
// exactly, rounded down to the picosecond, however long it runs.
class SampleClock {
public:
    SampleClock() = default;
    SampleClock(int64_t start_ps, SampleRate rate) : start_ps_(start_ps), rate_(rate) {}

    int64_t start_ps() const { return start_ps_; }
    SampleRate rate() const { return rate_; }

    int64_t time_of(uint64_t frame) const {
        if (rate_.numerator == 0) return never_ps;
        const __int128 offset = static_cast<__int128>(frame) * rate_.denominator * ps_per_second / rate_.numerator;
        return start_ps_ + static_cast<int64_t>(offset);
    }

    // How many frames fall before at_ps.
    uint64_t frames_before(int64_t at_ps) const {
        if (at_ps <= start_ps_ || rate_.numerator == 0) return 0;
        const __int128 span = static_cast<__int128>(at_ps - start_ps_) * rate_.numerator;
        const __int128 unit = static_cast<__int128>(rate_.denominator) * ps_per_second;
        return static_cast<uint64_t>((span + unit - 1) / unit);
    }

private:
    int64_t start_ps_ = 0;
    SampleRate rate_;
};

}  // namespace pc
