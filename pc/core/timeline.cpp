/*
 * Moves emulated time from event to event. The earliest due moment is cached, so a device whose
 * event moves outside run_next_event needs a call to reschedule.
 */
#include "pc/core/timeline.h"

namespace pc {

void Timeline::add(TimedDevice& device) {
    devices_.push_back(&device);
    reschedule();
}

void Timeline::remove(TimedDevice& device) {
    std::erase(devices_, &device);
    reschedule();
}

void Timeline::reschedule() {
    int64_t next = never_ps;
    for (const TimedDevice* device : devices_) next = std::min(next, device->next_event_ps());
    next_event_ps_ = next;
}

void Timeline::run_next_event() {
    // The cached moment may lie behind after advance_to, and time must not go back.
    now_ps_ = std::max(now_ps_, next_event_ps_);
    // By index: an event may add a device to the timeline.
    for (size_t i = 0; i < devices_.size(); ++i) {
        TimedDevice* device = devices_[i];
        if (device->next_event_ps() <= now_ps_) device->run_event(now_ps_);
    }
    reschedule();
}

}  // namespace pc
