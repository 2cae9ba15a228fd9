/*
 * Sums timer channel 2's level over each frame's time and turns the mean into a 16-bit sample.
 * Both a coming change of settings and the bus's beat lead to integrate_to, which carries on from
 * summed_to_ps_. Only the beat also flushes, so frames gather in pending_ until then.
 */
#include "pc/chips/speaker.h"

#include <algorithm>

namespace pc {

Speaker::Speaker(const DeviceContext& context, const Pit& pit, const SystemControlPort& port_b)
    : timeline_(context.timeline), audio_(context.audio), pit_(pit), port_b_(port_b) {
    audio_.add(*this);
}

Speaker::~Speaker() { audio_.remove(*this); }

void Speaker::before_change() {
    if (audio_.listening()) integrate_to(timeline_.now_ps());
}

void Speaker::play_until(int64_t until_ps) {
    integrate_to(until_ps);
    flush();
}

void Speaker::accumulate(int64_t from_ps, int64_t to_ps) {
    if (!port_b_.speaker_enabled()) return;
    for (int64_t t = from_ps; t < to_ps;) {
        const int64_t end = std::min(pit_.next_output_change_ps(2, t), to_ps);
        sum_ += (pit_.output(2, t) ? 1 : -1) * (end - t);
        t = end;
    }
}

void Speaker::integrate_to(int64_t until_ps) {
    if (pending_.empty()) pending_first_ = next_frame_;
    const bool resting = !port_b_.speaker_enabled();
    while (summed_to_ps_ < until_ps) {
        // A frame already partly summed takes the slow path below, or its sound so far would be
        // lost.
        if (resting && sum_ == 0) {
            // Silence to the last frame that falls by then, all at once.
            const uint64_t last = clock_.frames_before(until_ps + 1);
            if (last > next_frame_) {
                pending_.resize(pending_.size() + 2 * (last - next_frame_), 0);
                next_frame_ = last;
            }
            summed_to_ps_ = until_ps;
            return;
        }
        const int64_t frame_ps = clock_.time_of(next_frame_);
        const int64_t to = std::min(frame_ps, until_ps);
        accumulate(summed_to_ps_, to);
        summed_to_ps_ = to;
        // The frame ends later, so sum_ keeps this part for the next call.
        if (to < frame_ps) return;
        const int64_t span = frame_ps - clock_.time_of(next_frame_ == 0 ? 0 : next_frame_ - 1);
        // High for 15 of a frame's 25 timer clocks gives (15 - 10) / 25 of 6000, or 1200. Frame 0
        // spans no time and gets 0.
        const int64_t value = span > 0 ? sum_ * level / span : 0;
        const auto sample = static_cast<uint16_t>(static_cast<int16_t>(value));
        pending_.push_back(static_cast<uint8_t>(sample));
        pending_.push_back(static_cast<uint8_t>(sample >> 8));
        sum_ = 0;
        ++next_frame_;
    }
}

void Speaker::flush() {
    if (pending_.empty()) return;
    audio_.emit(
        {AudioSource::speaker, {rate, 1, SampleEncoding::signed16}, clock_.start_ps(), pending_first_, pending_});
    pending_.clear();
}

}  // namespace pc
