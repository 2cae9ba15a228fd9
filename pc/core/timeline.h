#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/timed_device.h"

namespace pc {

// Emulated time and the devices that have something to do at a known moment
// of it. Time only moves forward, and only when the CPU lets it (at its safe
// points); devices whose next event falls on the same moment run in the
// order they joined.
class Timeline {
public:
    explicit Timeline(int64_t start_ps) : now_ps_(start_ps) {}
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    int64_t now_ps() const { return now_ps_; }
    int64_t next_event_ps() const { return next_event_ps_; }

    void add(TimedDevice& device);
    void remove(TimedDevice& device);
    // A device's next event has moved.
    void reschedule();

    // Moves time to the next event and runs every device due by then.
    void run_next_event();
    // Moves time to at_ps, or leaves it where it is when it is already later.
    void advance_to(int64_t at_ps) { now_ps_ = std::max(now_ps_, at_ps); }

private:
    int64_t now_ps_;
    int64_t next_event_ps_ = never_ps;
    std::vector<TimedDevice*> devices_;
};

}  // namespace pc
