/*
 * Runs the module player and single sample effects over the same voices. Effects go straight to
 * the voices, while the player's calls pass through MusicVoices, which looks at effect_holds_
 * first. play_effect sets a voice's flag and a start from the player clears it, so the two paths
 * meet in that array.
 */
#include "soundkit/music.h"

#include <algorithm>

#include "soundkit/records.h"

namespace soundkit {

// player_ is handed music_voices_, so the members must stay declared in this order. MusicVoices
// only stores its reference to the Music still being built.
Music::Music(pc::Memory& memory, Voices& voices)
    : memory_(memory), voices_(voices), music_voices_(*this), player_(memory, music_voices_) {}

bool Music::play(pc::FarPtr module) { return player_.start(module); }

void Music::stop() { player_.stop(); }

void Music::tick() {
    if (player_.playing()) player_.tick();
}

void Music::play_effect(int voice, pc::FarPtr record) {
    if (voice < 0 || voice >= voice_count || record.is_null()) return;
    const uint32_t length = memory_.read32(record + sample_record::length);
    const uint16_t flags = memory_.read16(record + sample_record::flags);
    // With length 1000, a loop from 400 to 1200 becomes 400 to 1000; one that starts at 1000 or
    // later is dropped and the sample plays once.
    const uint32_t loop_end = std::min(memory_.read32(record + sample_record::loop_end), length);
    const uint32_t loop_start = memory_.read32(record + sample_record::loop_start);
    const bool looped = (flags & sample_record::flag_looped) && loop_start < loop_end;
    const SampleSpan first{record, 0, looped ? loop_end : length};
    const SampleSpan loop = looped ? SampleSpan{record, loop_start, loop_end} : SampleSpan{};
    effect_holds_[static_cast<size_t>(voice)] = true;
    voices_.start(voice, VoiceGroup::effects, first, loop);
    voices_.set_period(voice, memory_.read16(record + sample_record::period), period_clock_hz);
    voices_.set_volume(voice, memory_.read8(record + sample_record::volume));
}

bool Music::MusicVoices::held(int voice) const {
    // A voice out of range counts as not held: the array is not indexed, and the call is still
    // passed on.
    return voice >= 0 && voice < voice_count && music_.effect_holds_[static_cast<size_t>(voice)];
}

void Music::MusicVoices::start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) {
    // The flag has to fall here, or the period and volume calls that follow for the new note would
    // be dropped.
    if (voice >= 0 && voice < voice_count) music_.effect_holds_[static_cast<size_t>(voice)] = false;
    music_.voices_.start(voice, group, first, loop);
}

void Music::MusicVoices::set_loop(int voice, const SampleSpan& loop) {
    if (!held(voice)) music_.voices_.set_loop(voice, loop);
}

void Music::MusicVoices::set_period(int voice, int32_t period, uint32_t clock_hz) {
    if (!held(voice)) music_.voices_.set_period(voice, period, clock_hz);
}

void Music::MusicVoices::set_volume(int voice, int volume) {
    if (!held(voice)) music_.voices_.set_volume(voice, volume);
}

void Music::MusicVoices::set_balance(int voice, uint8_t balance) {
    if (!held(voice)) music_.voices_.set_balance(voice, balance);
}

void Music::MusicVoices::stop(int voice) {
    if (!held(voice)) music_.voices_.stop(voice);
}

}  // namespace soundkit
