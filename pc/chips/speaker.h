#pragma once

#include <cstdint>
#include <vector>

#include "pc/chips/pit.h"
#include "pc/chips/system_control_port.h"
#include "pc/core/device_context.h"
#include "pc/core/sample_clock.h"

namespace pc {

// The PC speaker: timer channel 2's output, let through while bit 1 of port
// 61h is set, swings the cone between two positions; with bit 1 clear the
// cone rests. It is heard as signed 16-bit mono frames at 1193182 / 25 Hz,
// each the mean level over the 25 timer clocks before it, so that any tone
// the timer can make comes out without aliasing into the audible range.
class Speaker final : public AudioProducer, public SpeakerWatcher {
public:
    static constexpr SampleRate rate{Pit::input_hz, 25};
    static constexpr int16_t level = 6000;  // either side of rest

    Speaker(const DeviceContext& context, const Pit& pit, const SystemControlPort& port_b);
    ~Speaker() override;
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Port 61h or timer channel 2 is about to change: what sounded until now
    // is worked out with the settings that made it.
    void before_change() override;
    void play_until(int64_t until_ps) override;

private:
    void integrate_to(int64_t until_ps);
    void accumulate(int64_t from_ps, int64_t to_ps);
    void flush();

    Timeline& timeline_;
    AudioBus& audio_;
    const Pit& pit_;
    const SystemControlPort& port_b_;
    SampleClock clock_{0, rate};
    uint64_t next_frame_ = 0;   // the frame being summed: the mean over the time before it
    int64_t summed_to_ps_ = 0;  // how far into it
    int64_t sum_ = 0;           // level x picoseconds
    uint64_t pending_first_ = 0;
    std::vector<uint8_t> pending_;
};

}  // namespace pc
