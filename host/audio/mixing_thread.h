#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/audio_mix.h"
#include "pc/core/audio.h"

namespace host {

// The window's mix on a thread of its own: the machine's thread only hands
// over what its devices played, in order, and the resampling, the mixing
// and the WAVE file's writing happen here, as they would on the machine's
// thread, with the same result.
class MixingThread {
public:
    explicit MixingThread(AudioMix& audio);
    ~MixingThread();
    MixingThread(const MixingThread&) = delete;
    MixingThread& operator=(const MixingThread&) = delete;

    void add(const pc::AudioBlock& block);
    void play_until(int64_t until_ps);
    void set_volume(uint32_t percent);
    // The meter the mix is measured by from now on (AudioMix::set_meter); null for none.
    void set_meter(LevelMeter* meter);
    // Emulated seconds a host second: the mix is woken as often in host time at every speed.
    void set_speed(double speed) { wake_every_ps_ = static_cast<int64_t>(static_cast<double>(wake_every_ps) * speed); }
    // Mixes everything handed over, finishes the output and ends the thread.
    void finish();
    // Mixes everything handed over to its end and returns once it is mixed; the thread goes on.
    void drain();

private:
    struct Job {
        enum class Kind { block, play_until, volume, meter, drain } kind = Kind::play_until;
        pc::AudioBlock block;  // its bytes in `bytes`
        std::vector<uint8_t> bytes;
        int64_t until_ps = 0;
        uint32_t volume_percent = 0;
        LevelMeter* meter = nullptr;
    };

    static constexpr int64_t wake_every_ps = 12'000'000'000;  // 12 ms

    void hand_over(Job job, bool wake);
    void run();

    AudioMix& audio_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::vector<std::vector<uint8_t>> spare_;  // byte buffers to use again
    bool finishing_ = false;
    uint64_t drains_asked_ = 0;
    uint64_t drains_done_ = 0;
    std::condition_variable drained_;
    int64_t woken_at_ps_ = 0;
    int64_t wake_every_ps_ = wake_every_ps;
    std::thread thread_;
};

}  // namespace host
