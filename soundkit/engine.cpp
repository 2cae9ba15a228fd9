#include "soundkit/engine.h"

#include <algorithm>

#include "soundkit/records.h"

namespace soundkit {

Engine::Engine(pc::Memory& memory, SampleSource& samples, uint32_t rate_hz)
    : memory_(memory), mixer_(samples, rate_hz), music_voices_(*this), player_(memory, music_voices_) {}

bool Engine::play_music(pc::FarPtr module) {
    frames_to_tick_ = 0;
    tick_remainder_ = 0;
    return player_.start(module);
}

void Engine::stop_music() { player_.stop(); }

void Engine::play_effect(int voice, pc::FarPtr record) {
    if (voice < 0 || voice >= voice_count || record.is_null()) return;
    const uint32_t length = memory_.read32(record + sample_record::length);
    const uint16_t flags = memory_.read16(record + sample_record::flags);
    const uint32_t loop_end = std::min(memory_.read32(record + sample_record::loop_end), length);
    const uint32_t loop_start = memory_.read32(record + sample_record::loop_start);
    const bool looped = (flags & sample_record::flag_looped) && loop_start < loop_end;
    const SampleSpan first{record, 0, looped ? loop_end : length};
    const SampleSpan loop = looped ? SampleSpan{record, loop_start, loop_end} : SampleSpan{};
    effect_holds_[static_cast<size_t>(voice)] = true;
    mixer_.start(voice, VoiceGroup::effects, first, loop);
    mixer_.set_period(voice, memory_.read16(record + sample_record::period));
    mixer_.set_volume(voice, memory_.read8(record + sample_record::volume));
}

uint32_t Engine::next_tick_frames() {
    // rate / (2 x tempo / 5) frames, the remainder carried so that no time is lost.
    const uint64_t ticks_per_5_seconds = 2 * static_cast<uint64_t>(std::max(player_.tempo(), 1));
    const uint64_t frames_5 = 5 * static_cast<uint64_t>(mixer_.rate_hz()) + tick_remainder_;
    tick_remainder_ = frames_5 % ticks_per_5_seconds;
    return static_cast<uint32_t>(std::max<uint64_t>(frames_5 / ticks_per_5_seconds, 1));
}

void Engine::render(std::span<int32_t> accumulator) {
    std::fill(accumulator.begin(), accumulator.end(), 0);
    const size_t frames = accumulator.size() / 2;
    size_t done = 0;
    while (done < frames) {
        size_t count = frames - done;
        if (player_.playing()) {
            if (frames_to_tick_ == 0) {
                frames_to_tick_ = next_tick_frames();  // the tempo before the tick runs sets its length
                player_.tick();
                if (observer_) observer_(player_);
            }
            count = std::min<size_t>(count, frames_to_tick_);
            frames_to_tick_ -= static_cast<uint32_t>(count);
        }
        mixer_.mix(accumulator.subspan(2 * done, 2 * count));
        done += count;
        frame_clock_ += count;
    }
}

bool Engine::MusicVoices::held(int voice) const {
    return voice >= 0 && voice < voice_count && engine_.effect_holds_[static_cast<size_t>(voice)];
}

void Engine::MusicVoices::start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) {
    if (voice >= 0 && voice < voice_count) engine_.effect_holds_[static_cast<size_t>(voice)] = false;
    engine_.mixer_.start(voice, group, first, loop);
}

void Engine::MusicVoices::set_loop(int voice, const SampleSpan& loop) {
    if (!held(voice)) engine_.mixer_.set_loop(voice, loop);
}

void Engine::MusicVoices::set_period(int voice, int32_t period) {
    if (!held(voice)) engine_.mixer_.set_period(voice, period);
}

void Engine::MusicVoices::set_volume(int voice, int volume) {
    if (!held(voice)) engine_.mixer_.set_volume(voice, volume);
}

void Engine::MusicVoices::set_balance(int voice, uint8_t balance) {
    if (!held(voice)) engine_.mixer_.set_balance(voice, balance);
}

void Engine::MusicVoices::stop(int voice) {
    if (!held(voice)) engine_.mixer_.stop(voice);
}

}  // namespace soundkit
