/*
 * Brings the producers up to each beat in turn and passes the blocks they emit to the host.
 */
#include "pc/core/audio_bus.h"

#include <algorithm>

#include "pc/core/host_link.h"

namespace pc {

bool AudioBus::listening() const { return host_.wants_audio(); }

void AudioBus::remove(AudioProducer& producer) { std::erase(producers_, &producer); }

void AudioBus::emit(const AudioBlock& block) {
    if (listening() && !block.bytes.empty()) host_.audio(block);
}

void AudioBus::play_until(int64_t until_ps) {
    if (until_ps <= delivered_ps_) return;
    for (AudioProducer* producer : producers_) producer->play_until(until_ps);
    delivered_ps_ = until_ps;
    // Told last, once the producers have emitted their sound up to this moment.
    host_.play_until(until_ps);
}

void AudioBus::finish(int64_t now_ps) {
    if (listening()) play_until(now_ps);
}

int64_t AudioBus::next_event_ps() const { return listening() ? next_beat_ps_ : never_ps; }

void AudioBus::run_event(int64_t now_ps) {
    // Catches up beat by beat: at 9 ms with 4 ms due, it plays to 4, then 8, and leaves 12.
    while (next_beat_ps_ <= now_ps) {
        play_until(next_beat_ps_);
        next_beat_ps_ += beat_ps;
    }
}

}  // namespace pc
