#pragma once

#include <cstdint>
#include <vector>

#include "pc/core/audio.h"
#include "pc/core/clock.h"
#include "pc/core/timed_device.h"

namespace pc {

class HostLink;

// A device that makes sound: brought up to a moment, it hands the host what
// it played before then.
class AudioProducer {
public:
    virtual ~AudioProducer() = default;
    virtual void play_until(int64_t until_ps) = 0;
};

// Gathers what the sound devices play and hands it to the host on a fixed
// beat of emulated time, so that the audio follows emulated time alone and
// not how often the host looks. Silent, and costing nothing, for a host that
// does not listen.
class AudioBus final : public TimedDevice {
public:
    static constexpr int64_t beat_ps = 4 * ps_per_ms;

    explicit AudioBus(HostLink& host) : host_(host) {}

    bool listening() const;
    void add(AudioProducer& producer) { producers_.push_back(&producer); }
    void remove(AudioProducer& producer);
    void emit(const AudioBlock& block);
    // Everything played up to now goes to the host: the end of a run.
    void finish(int64_t now_ps);

    int64_t next_event_ps() const override;
    void run_event(int64_t now_ps) override;

private:
    void play_until(int64_t until_ps);

    HostLink& host_;
    std::vector<AudioProducer*> producers_;
    int64_t next_beat_ps_ = beat_ps;
    int64_t delivered_ps_ = 0;
};

}  // namespace pc
