/*
 * Turns periods, volumes, balances and sample spans into the card's voice registers, so the card
 * plays samples already placed in its own memory. The setters store their value in voices_ before
 * writing the register worked out from it, so a change of voice limit or master volume can
 * recompute the registers from what is stored. start() looks up the sample's address in the card
 * memory map and leaves the voice silent when there is none. Voice registers act on the voice
 * selected last, so a selection has to come before the writes.
 */
#include "soundkit/ultrasound_voices.h"

#include <algorithm>
#include <bit>

#include "soundkit/records.h"

namespace soundkit {

namespace {
constexpr int card_voices = 32;
// The frame rate is card_clock_hz / (16 x active voices), so 14 voices give 44100 Hz and more
// voices a lower rate.
constexpr int min_active_voices = 14;
constexpr uint64_t card_clock_hz = 9'878'400;
constexpr int max_volume = 64;
constexpr int max_master = 255;
constexpr uint32_t full_gain_q24 = 1u << 24;  // the card's full volume
}  // namespace

// Half gain, 1 << 23, has exponent 15 and mantissa 0 and gives F000h; full gain is capped first
// and gives FFF0h. Below 256 there is no exponent left to hold the value, so it counts as silence.
uint16_t UltrasoundVoices::volume_register(uint32_t gain_q24) {
    if (gain_q24 < 256) return 0;
    gain_q24 = std::min(gain_q24, 511u << 15);  // FFFh, the loudest the card goes
    // gain = (256 + m) << e, e the exponent and m the mantissa of the 12-bit value.
    const int exponent = std::bit_width(gain_q24) - 9;
    const uint32_t mantissa = (gain_q24 >> exponent) - 256;
    return static_cast<uint16_t>((exponent << 8 | mantissa) << 4);
}

// Period 428 at 3579364 Hz is about 8363 samples a second; with 14 voices that is 194.19 / 1024 of
// a sample a frame, so 194. A period of 0 or less gives 0, which holds the voice in place and
// avoids the division.
uint16_t UltrasoundVoices::frequency_control(int32_t period, uint32_t clock_hz, int active_voices) {
    if (period <= 0) return 0;
    // Samples a frame x 1024: clock / period over the card's card_clock / (16 x voices).
    const uint64_t scaled = static_cast<uint64_t>(clock_hz) * 1024 * 16 * static_cast<uint64_t>(active_voices);
    // Adding half the divisor rounds to the nearest step instead of down.
    const uint64_t fc =
        (scaled + static_cast<uint64_t>(period) * card_clock_hz / 2) / (static_cast<uint64_t>(period) * card_clock_hz);
    return static_cast<uint16_t>(std::min<uint64_t>(fc, 0xFFFE));
}

void UltrasoundVoices::reset() {
    // Covers the card's full 32 voices, not just those the kit plays on. The voice limit and
    // master volumes are left as they were.
    for (int v = 0; v < card_voices; ++v) {
        ports_.select_voice(v);
        ports_.write8(UltrasoundPorts::voice_control, UltrasoundPorts::voice_stopped);
        ports_.write8(UltrasoundPorts::ramp_control, UltrasoundPorts::voice_stopped);
        ports_.write16(UltrasoundPorts::volume, 0);
        ports_.write16(UltrasoundPorts::frequency, 0);
        ports_.write8(UltrasoundPorts::pan, 7);
    }
    voices_ = {};
    active_voices_ = min_active_voices;
    ports_.write8(UltrasoundPorts::active_voices, static_cast<uint8_t>(0xC0 | (active_voices_ - 1)));
}

void UltrasoundVoices::write_frequency(int voice) {
    ports_.select_voice(voice);
    ports_.write16(UltrasoundPorts::frequency,
                   frequency_control(voices_[static_cast<size_t>(voice)].period,
                                     voices_[static_cast<size_t>(voice)].clock_hz, active_voices_));
}

void UltrasoundVoices::write_volume(int voice) {
    const Voice& v = voices_[static_cast<size_t>(voice)];
    uint32_t gain = 0;
    // A voice at or past the limit gets zero gain but keeps its stored volume, so raising the
    // limit brings it back.
    if (voice < limit_) {
        const uint64_t scale = static_cast<uint64_t>(v.volume) * master_[static_cast<size_t>(v.group)];
        // Volume 32 of 64 with master 255 gives 1 << 23, half gain. The product is 64 bits wide
        // because it can reach about 2^38.
        gain = static_cast<uint32_t>(full_gain_q24 * scale / (max_volume * max_master));
    }
    ports_.select_voice(voice);
    ports_.write16(UltrasoundPorts::volume, volume_register(gain));
}

void UltrasoundVoices::silence(int voice) {
    ports_.select_voice(voice);
    ports_.write8(UltrasoundPorts::voice_control, UltrasoundPorts::voice_stopped);
    voices_[static_cast<size_t>(voice)].sounding = false;
}

// Start and end of what the voice goes round, for a loop of the sample it plays.
void UltrasoundVoices::write_loop(int voice, uint32_t address) {
    // The voice is still selected on return, and set_loop() relies on that for its control write.
    const Voice& v = voices_[static_cast<size_t>(voice)];
    const bool looped = !v.loop.empty();
    const SampleSpan& around = looped ? v.loop : v.first;
    ports_.select_voice(voice);
    ports_.write_address(UltrasoundPorts::start_high, address + around.begin);
    ports_.write_address(UltrasoundPorts::end_high, address + (looped ? v.loop.end : v.first.end));
}

// Stopping comes first, so each early return leaves the voice silent. Period, volume and balance
// come from what the setters stored earlier.
void UltrasoundVoices::start(int voice, VoiceGroup group, const SampleSpan& first, const SampleSpan& loop) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    silence(voice);
    v.group = group;
    const SampleSpan& pass = first.empty() ? loop : first;
    v.first = pass;
    // A loop in another record is dropped, because the voice's addresses are all taken from one
    // placement.
    v.loop = loop.record == pass.record ? loop : SampleSpan{};
    const UltrasoundMemory::Placement* placed = memory_.find(pass.record);
    if (placed == nullptr || pass.empty()) return;
    v.first.end = std::min(pass.end, placed->length);
    if (v.first.begin >= v.first.end) return;
    if (!v.loop.empty()) v.loop.end = std::min(v.loop.end, placed->length);
    if (v.loop.begin >= v.loop.end) v.loop = {};
    write_loop(voice, placed->address);
    // Playing begins at the first span even when the start register holds the loop's: with first
    // 0-1000 and loop 400-1000 the voice runs from 0 to 1000, then goes round from 400.
    ports_.write_address(UltrasoundPorts::current_high, placed->address + v.first.begin);
    write_frequency(voice);
    write_volume(voice);
    ports_.select_voice(voice);
    ports_.write8(UltrasoundPorts::pan, static_cast<uint8_t>(v.balance >> 4));
    // Written last, since this sets the voice going with the addresses, pitch and volume already
    // in place.
    ports_.write8(UltrasoundPorts::voice_control, v.loop.empty() ? 0 : UltrasoundPorts::voice_looping);
    v.sounding = true;
}

void UltrasoundVoices::set_loop(int voice, const SampleSpan& loop) {
    if (!valid(voice)) return;
    Voice& v = voices_[static_cast<size_t>(voice)];
    if (!v.sounding || loop == v.loop) return;
    // Another sample cannot be joined in mid-play, so the voice restarts at the beginning of the
    // new loop.
    if (!loop.empty() && loop.record != v.first.record) {
        start(voice, v.group, loop, loop);
        return;
    }
    const UltrasoundMemory::Placement* placed = memory_.find(v.first.record);
    if (placed == nullptr) return;
    v.loop = loop;
    if (!v.loop.empty()) v.loop.end = std::min(v.loop.end, placed->length);
    if (v.loop.begin >= v.loop.end) v.loop = {};
    // The current position is not written, so the voice plays on from where it is within the new
    // bounds. An empty loop brings back the first span's bounds and a single pass.
    write_loop(voice, placed->address);
    ports_.write8(UltrasoundPorts::voice_control, v.loop.empty() ? 0 : UltrasoundPorts::voice_looping);
}

void UltrasoundVoices::set_period(int voice, int32_t period, uint32_t clock_hz) {
    if (!valid(voice)) return;
    voices_[static_cast<size_t>(voice)].period = period;
    voices_[static_cast<size_t>(voice)].clock_hz = clock_hz;
    write_frequency(voice);
}

void UltrasoundVoices::set_volume(int voice, int volume) {
    if (!valid(voice)) return;
    voices_[static_cast<size_t>(voice)].volume = std::clamp(volume, 0, max_volume);
    write_volume(voice);
}

void UltrasoundVoices::set_balance(int voice, uint8_t balance) {
    if (!valid(voice)) return;
    voices_[static_cast<size_t>(voice)].balance = balance;
    ports_.select_voice(voice);
    ports_.write8(UltrasoundPorts::pan, static_cast<uint8_t>(balance >> 4));
}

void UltrasoundVoices::stop(int voice) {
    if (valid(voice)) silence(voice);
}

// A count of 4 keeps 14 voices active on the card and mutes voices 4 and up by volume, without
// stopping them. Frequencies are rewritten because they depend on the active count.
void UltrasoundVoices::set_voice_limit(int count) {
    limit_ = std::clamp(count, 0, voice_count);
    const int active = std::max(limit_, min_active_voices);
    if (active != active_voices_) {
        active_voices_ = active;
        ports_.write8(UltrasoundPorts::active_voices, static_cast<uint8_t>(0xC0 | (active_voices_ - 1)));
    }
    for (int v = 0; v < voice_count; ++v) {
        write_frequency(v);
        write_volume(v);
    }
}

void UltrasoundVoices::set_master_volume(VoiceGroup group, int volume) {
    master_[static_cast<size_t>(group)] = std::clamp(volume, 0, max_master);
    for (int v = 0; v < voice_count; ++v) {
        if (voices_[static_cast<size_t>(v)].group == group) write_volume(v);
    }
}

// A voice left running would go on reading card memory that may be given to another sample. Both
// spans are compared, and by record, so this works whether or not the placement still exists.
void UltrasoundVoices::forget(pc::FarPtr record) {
    for (int v = 0; v < voice_count; ++v) {
        const Voice& voice = voices_[static_cast<size_t>(v)];
        if (voice.first.record == record || voice.loop.record == record) silence(v);
    }
}

}  // namespace soundkit
