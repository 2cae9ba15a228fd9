#pragma once

#include <cstdint>

#include "pc/core/clock.h"

namespace pc {

// A device with something to do at a known emulated time (a timer tick, a
// retrace, a scripted key). The machine runs events in time order as its
// time passes them.
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual int64_t next_event_ps() const = 0;  // never_ps when nothing is due
    virtual void run_event(int64_t now_ps) = 0;
};

}  // namespace pc
