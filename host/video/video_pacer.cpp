#include "host/video/video_pacer.h"

#include "pc/core/clock.h"

namespace host {

namespace {
using Wide = unsigned __int128;  // picoseconds times frames a second outgrow 64 bits within days

// The least n with n * unit / rate >= span: ceil(span * rate / unit).
uint64_t count_before(int64_t span_ps, uint64_t rate) {
    if (span_ps <= 0) return 0;
    const Wide product = static_cast<Wide>(span_ps) * rate;
    return static_cast<uint64_t>((product + pc::ps_per_second - 1) / pc::ps_per_second);
}
}  // namespace

int64_t FramePacer::time_of(uint64_t k) const {
    return start_ps_ + static_cast<int64_t>(static_cast<Wide>(k) * pc::ps_per_second / static_cast<uint64_t>(fps_));
}

uint64_t FramePacer::frames_before(int64_t at_ps) const {
    return count_before(at_ps - start_ps_, static_cast<uint64_t>(fps_));
}

uint64_t FramePacer::take_until(int64_t at_ps) {
    const uint64_t end = frames_before(at_ps);
    if (end <= next_) return 0;
    const uint64_t count = end - next_;
    next_ = end;
    return count;
}

uint64_t samples_before(int64_t at_ps, uint32_t rate_hz) { return count_before(at_ps, rate_hz); }

}  // namespace host
