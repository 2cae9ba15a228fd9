#pragma once

#include <cstdint>

namespace host {

// A constant frame rate over pictures that come when the VGA scans them out:
// output frame k stands for emulated time start + k / fps and shows the last
// picture scanned out at or before that time, whatever the mode's refresh.
class FramePacer {
public:
    FramePacer(int64_t start_ps, int fps) : start_ps_(start_ps), fps_(fps) {}

    int fps() const { return fps_; }
    int64_t start_ps() const { return start_ps_; }
    // The emulated time output frame k stands for (rounded down to a picosecond).
    int64_t time_of(uint64_t k) const;
    // How many output frames stand for times before at_ps: the first frame at or after it.
    uint64_t frames_before(int64_t at_ps) const;

    // The output frames, from the next one not yet given, that come before a
    // picture scanned out at at_ps: they show the picture before it. Counts them off.
    uint64_t take_until(int64_t at_ps);
    uint64_t next() const { return next_; }

private:
    int64_t start_ps_;
    int fps_;
    uint64_t next_ = 0;
};

// Samples of a rate before an emulated time: the first sample at or after it.
uint64_t samples_before(int64_t at_ps, uint32_t rate_hz);

}  // namespace host
