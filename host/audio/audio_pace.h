#pragma once

#include <cstddef>

namespace host {

// How fast the audio device should take the machine's frames so that its
// ring keeps a steady lead: the machine runs on the host's clock and the
// device on its own. The pace follows how far the ring's smoothed fill is
// off the lead, plus the lasting difference of the two clocks, learnt
// slowly; it stays within 2.5% of the frames' own rate.
class AudioPace {
public:
    AudioPace(double rate_hz, double lead_frames) : rate_hz_(rate_hz), lead_(lead_frames), smoothed_(lead_frames) {}

    // The machine's frames to take for each frame given to the ring, for
    // `frames` new frames arriving while the ring holds `held`.
    double step(size_t held, size_t frames);
    // The device's frames for each of the machine's, as learnt so far.
    double clock_ratio() const { return 1 / (1 + drift_); }
    // A new lead to keep, the clocks' difference as learnt.
    void set_lead(double lead_frames) { lead_ = lead_frames; }

private:
    double rate_hz_;
    double lead_;
    double smoothed_;
    double drift_ = 0;
};

}  // namespace host
