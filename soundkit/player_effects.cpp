// The effect commands, ProTracker's way: tick 0 runs the row's event and the
// commands that act once per row; the other ticks (and tick 0 of a row that a
// pattern delay repeats) run the commands that act per tick.
#include <algorithm>
#include <array>
#include <cmath>

#include "soundkit/player.h"
#include "soundkit/records.h"

namespace soundkit {

namespace {
constexpr int max_volume = 64;

constexpr std::array<uint8_t, 32> sine_table = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// The oscillator's size at `position` (0-255); a ramp takes its direction
// from `sign_position`, which ProTracker's tremolo takes from the vibrato.
int oscillator_value(uint8_t waveform, uint8_t position, uint8_t sign_position) {
    // Bits 2 to 6 pick one of 32 steps in half a wave, and bit 7 tells the halves apart. Positions
    // 64 and 192 both give step 16; the caller adds the value in the first half and subtracts it
    // in the second.
    const int index = (position >> 2) & 0x1F;
    switch (waveform & 3) {
    case 0:
        return sine_table[static_cast<size_t>(index)];
    case 1:
        // Once the caller has applied the sign, the ramp climbs from 0 to 248, drops to -255 and
        // climbs again to -7.
        return (sign_position & 0x80) ? 255 - (index << 3) : index << 3;
    default:
        return 255;
    }
}

// A vibrato or tremolo command keeps the speed or depth that its parameter leaves at 0.
void set_oscillator(Channel::Oscillator& oscillator, uint8_t parameter) {
    if (parameter & 0x0F) oscillator.command = static_cast<uint8_t>((oscillator.command & 0xF0) | (parameter & 0x0F));
    if (parameter & 0xF0) oscillator.command = static_cast<uint8_t>((oscillator.command & 0x0F) | (parameter & 0xF0));
}

// Four bits in two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
int signed_nibble(uint8_t value) { return (value & 8) ? (value & 15) - 16 : value & 15; }

// A slide from inside ProTracker's range stops at its ends, the periods of
// C-1 and B-3 at finetune 0 whatever the channel's finetune, as on the Amiga;
// from outside it, at the ends of the kit's table.
int32_t clamp_slide(int32_t from, int32_t to, uint16_t rate) {
    // Top and bottom are meant by pitch, so top is the smaller period: 113 against 856.
    int32_t top = protracker_period(0, protracker_notes - 1);
    int32_t bottom = protracker_period(0, 0);
    // Rates outside the 32 count their periods on the kit's clock, so the ends have to be
    // converted too. For a rate nearest the Amiga's clock, 856 becomes 856 x 8363 / 8287, or 864.
    if (!is_finetune_rate(rate)) {
        const uint16_t untuned = finetune_rate(0, tuning_of(rate).clock);
        top = scaled_period(protracker_last_note, untuned);
        bottom = scaled_period(protracker_first_note, untuned);
    }
    // The starting period decides, not the goal: a slide from 120 towards 100 stops at 113, while
    // one that starts at 100 may run on to note 96.
    if (from >= top && from <= bottom) return std::clamp(to, top, bottom);
    return std::clamp(to, note_period(note_count, rate), note_period(1, rate));
}

// ProTracker's table ends after B-3 in a 0 word, followed by the next
// finetune's table, and its arpeggio reads on past the end.
int32_t arpeggio_period(int32_t period, uint16_t rate, int semitones) {
    // Period 0 means a voice standing still; it has no note to count semitones from.
    if (period == 0) return 0;
    const int note = note_at_or_above(period, rate);
    const int target = note + semitones;
    if (note >= protracker_first_note && note <= protracker_last_note && target > protracker_last_note) {
        // From note 71, two semitones reach 73, which is the 0 word (past = 0). Three reach 74,
        // which is index 0 of the next finetune's table (past = 1).
        const int past = target - protracker_last_note - 1;
        if (past == 0) return 0;
        Tuning tuning;
        if (is_finetune_rate(rate, &tuning)) {
            if (tuning.finetune == -1) return 0;  // the last table: what follows it is not a period
            // The tables lie in the order 0 to 7, then -8 to -1, so -8 follows 7.
            return protracker_period(tuning.finetune == 7 ? -8 : tuning.finetune + 1, past - 1);
        }
        const int finetune = tuning_of(rate).finetune;
        if (finetune == -1) return 0;  // the last table: what follows it is not a period
        // The same order expressed as a rate: one finetune up, or fifteen down from 7 to -8. A
        // rate of 10000 lies nearest finetune 7, so the next rate is 10000 x 2^(-15/96), or 8974.
        const int step = finetune == 7 ? -15 : 1;
        const uint16_t next_rate = static_cast<uint16_t>(std::lround(rate * std::exp2(step / 96.0)));
        return scaled_period(protracker_first_note + past - 1, next_rate);
    }
    // Outside ProTracker's range nothing wraps; the target is held at note 96. This also covers a
    // period above the table, for which the search answers 97.
    return note_period(std::min(target, note_count), rate);
}
}  // namespace

void Player::set_voice_period(Channel& ch, int index, int32_t period) {
    // voice_period is what sounds now and ch.period is the note's own pitch. Vibrato, arpeggio and
    // glissando change the first alone, so a later tick can return to the second.
    ch.voice_period = period;
    voices_.set_period(index, period, period_clock_of(ch.rate_hz));
}

void Player::trigger(Channel& ch, int index) {
    // The first pass runs from the channel's start, which a sample offset may have moved, while
    // the loop keeps its own bounds. An empty loop span stands for a sample without a loop.
    const SampleSpan first{ch.record, ch.start, ch.start + ch.length};
    const SampleSpan loop =
        ch.loop_length == 0 ? SampleSpan{} : SampleSpan{ch.record, ch.loop_start, ch.loop_start + ch.loop_length};
    voices_.start(index, VoiceGroup::music, first, loop);
}

void Player::play_event(Channel& ch, int index) {
    const Event& e = ch.event;
    // The instrument comes first because it sets the volume, which the event's own volume may then
    // replace, and the rate, from which the note's period is worked out below.
    if (e.instrument != 0) read_instrument(ch, e.instrument);
    if (e.volume != no_volume) ch.volume = e.volume;
    if (e.note == 0) {
        // After a note on an empty sample, ProTracker 2.3 starts the instrument at once, on every such row.
        if (e.instrument != 0 && ch.empty_note && ch.length != 0) {
            trigger(ch, index);
            set_voice_period(ch, index, ch.period);
        }
        tick_zero_effects(ch, index);
        return;
    }
    const bool extended = e.command == Effect::extended;
    // Has to precede note_period() so that this very note sounds at the new finetune.
    // tick_zero_effects() sets it once more, to the same rate.
    if (extended && e.extended() == ExtendedEffect::finetune) set_finetune(ch);
    // The note becomes a target to slide to and does not restart the voice.
    if (e.command == Effect::tone_portamento || e.command == Effect::tone_portamento_volume_slide) {
        set_tone_portamento(ch);
        tick_zero_effects(ch, index);
        return;
    }
    // ProTracker applies a sample offset before the note starts and once more after.
    if (e.command == Effect::sample_offset) tick_zero_effects(ch, index);
    ch.period = note_period(e.note, ch.rate_hz);
    // Remembered for later rows: an instrument without a note starts by itself after such a note,
    // once it has a sample to play.
    ch.empty_note = ch.length == 0 && ch.loop_length == 0;
    // The period is set but the voice is left alone until extended_effects() starts it on tick x.
    // With x = 0 that happens within this call; with x at or above the speed the tick never comes
    // and the note stays silent.
    if (extended && e.extended() == ExtendedEffect::note_delay) {
        tick_zero_effects(ch, index);
        return;
    }
    // Bit 2 of the waveform lets the oscillator run on across notes; without it each new note
    // starts the wave afresh.
    if ((ch.vibrato.waveform & 4) == 0) ch.vibrato.position = 0;
    if ((ch.tremolo.waveform & 4) == 0) ch.tremolo.position = 0;
    trigger(ch, index);
    set_voice_period(ch, index, ch.period);
    tick_zero_effects(ch, index);
}

void Player::tick_zero_effects(Channel& ch, int index) {
    const uint8_t p = ch.event.parameter;
    switch (ch.event.command) {
    case Effect::arpeggio:
    case Effect::portamento_up:
    case Effect::portamento_down:
    case Effect::tone_portamento:
    case Effect::vibrato:
    case Effect::tone_portamento_volume_slide:
    case Effect::vibrato_volume_slide:
    case Effect::tremolo:
    case Effect::volume_slide:
        // Puts the voice back on the note's own pitch, undoing what a vibrato or arpeggio on the
        // previous row left behind.
        set_voice_period(ch, index, ch.period);
        break;
    case Effect::balance:
        ch.balance = p;
        voices_.set_balance(index, p);
        set_voice_period(ch, index, ch.period);
        break;
    case Effect::sample_offset:
        sample_offset(ch);
        break;
    case Effect::position_jump:
        // advance_row() completes the jump in this same tick. Until then order_ is one short, or
        // -1 for B00, so channels handled later in the row must use shown_.order.
        order_ = p - 1;  // the next position steps on to it
        // Channels run in order, so a pattern break in a later channel still sets its row, while
        // one in an earlier channel loses it here.
        flow_.break_row = 0;
        flow_.position_jump = true;
        break;
    case Effect::set_volume:
        ch.volume = std::min<uint8_t>(p, max_volume);
        break;
    case Effect::pattern_break: {
        // The two hex digits are read as decimal ones: D32 goes to row 32, not 50. D64 lies past
        // the last row and goes to row 0.
        const int row = (p >> 4) * 10 + (p & 15);
        flow_.break_row = row > 63 ? 0 : row;
        flow_.position_jump = true;
        break;
    }
    case Effect::extended:
        extended_effects(ch, index);
        break;
    case Effect::set_speed:
        set_speed(p);
        break;
    }
}

void Player::run_effects(Channel& ch, int index) {
    const uint8_t p = ch.event.parameter;
    switch (ch.event.command) {
    case Effect::arpeggio:
        // With no semitones given, this is a row without an effect: hold the note's pitch.
        if (p == 0) {
            set_voice_period(ch, index, ch.period);
        } else {
            arpeggio(ch, index);
        }
        break;
    case Effect::portamento_up:
        // A smaller period is a higher pitch, so sliding up subtracts.
        portamento(ch, index, -p);
        break;
    case Effect::portamento_down:
        portamento(ch, index, p);
        break;
    case Effect::tone_portamento:
        // A parameter of 0 keeps the earlier speed. The combined command below leaves the speed
        // alone, since its parameter belongs to the volume slide.
        if (p != 0) ch.porta.speed = p;
        tone_portamento(ch, index);
        break;
    case Effect::vibrato:
        set_oscillator(ch.vibrato, p);
        vibrato(ch, index);
        break;
    case Effect::tone_portamento_volume_slide:
        tone_portamento(ch, index);
        volume_slide(ch);
        break;
    case Effect::vibrato_volume_slide:
        vibrato(ch, index);
        volume_slide(ch);
        break;
    case Effect::tremolo:
        set_voice_period(ch, index, ch.period);
        set_oscillator(ch.tremolo, p);
        tremolo(ch);
        break;
    case Effect::volume_slide:
        set_voice_period(ch, index, ch.period);
        volume_slide(ch);
        break;
    case Effect::extended:
        extended_effects(ch, index);
        break;
    case Effect::balance:
    case Effect::sample_offset:
    case Effect::position_jump:
    case Effect::set_volume:
    case Effect::pattern_break:
    case Effect::set_speed:
        set_voice_period(ch, index, ch.period);
        break;
    }
}

void Player::extended_effects(Channel& ch, int index) {
    const uint8_t x = ch.event.extended_argument();
    // Tick 0 of a delayed row's repeats counts as well, so the fine slides act again on every
    // repeat.
    const bool first_tick = counter_ == 0;
    switch (ch.event.extended()) {
    case ExtendedEffect::fine_portamento_up:
        if (first_tick) portamento(ch, index, -x);
        break;
    case ExtendedEffect::fine_portamento_down:
        if (first_tick) portamento(ch, index, x);
        break;
    case ExtendedEffect::glissando:
        ch.porta.glissando = x != 0;
        break;
    case ExtendedEffect::vibrato_waveform:
        ch.vibrato.waveform = x;
        break;
    case ExtendedEffect::finetune:
        set_finetune(ch);
        break;
    case ExtendedEffect::pattern_loop:
        if (first_tick) pattern_loop(ch);
        break;
    case ExtendedEffect::tremolo_waveform:
        ch.tremolo.waveform = x;
        break;
    case ExtendedEffect::retrigger:
        retrigger(ch, index);
        break;
    case ExtendedEffect::fine_volume_up:
        if (first_tick) ch.volume = static_cast<uint8_t>(std::min(ch.volume + x, max_volume));
        break;
    case ExtendedEffect::fine_volume_down:
        if (first_tick) ch.volume = static_cast<uint8_t>(std::max(ch.volume - x, 0));
        break;
    case ExtendedEffect::note_cut:
        // The cut sets the volume to 0 and does not stop the voice, so a later volume command
        // makes the sample audible again if it is still playing.
        if (counter_ == x) ch.volume = 0;
        break;
    case ExtendedEffect::note_delay:
        if (counter_ == x && ch.event.note != 0) {
            trigger(ch, index);
            set_voice_period(ch, index, ch.period);
        }
        break;
    case ExtendedEffect::pattern_delay:
        // The repeats of the row come through here too. Without the delay_left test each would set
        // the delay anew and the row would never end. The count includes the first playing, so EE0
        // gives 1 and no repeat.
        if (first_tick && flow_.delay_left == 0) flow_.delay = x + 1;
        break;
    case ExtendedEffect::filter:
    case ExtendedEffect::unused:
    case ExtendedEffect::invert_loop:
        break;
    }
}

// The finetune replaces the instrument's, on the clock its rate was made for.
void Player::set_finetune(Channel& ch) {
    // Changes the rate and leaves ch.period as it is; a note has to be worked out again to take on
    // the new tuning.
    ch.rate_hz = finetune_rate(signed_nibble(ch.event.extended_argument()), tuning_of(ch.rate_hz).clock);
}

void Player::portamento(Channel& ch, int index, int amount) {
    ch.period = clamp_slide(ch.period, ch.period + amount, ch.rate_hz);
    set_voice_period(ch, index, ch.period);
}

void Player::set_tone_portamento(Channel& ch) {
    // A target of 0 means there is nothing to slide to, which is also how a note already at its
    // pitch is recorded.
    ch.porta.target = note_period(ch.event.note, ch.rate_hz);
    ch.porta.upwards = ch.porta.target < ch.period;
    if (ch.porta.target == ch.period) ch.porta.target = 0;
}

void Player::tone_portamento(Channel& ch, int index) {
    if (ch.porta.target == 0) return;
    if (ch.porta.upwards) {
        ch.period -= ch.porta.speed;
        // Overshooting lands on the target and ends the slide: from 428 to 404 at speed 10 the
        // periods are 418, 408, 404.
        if (ch.period <= ch.porta.target) {
            ch.period = ch.porta.target;
            ch.porta.target = 0;
        }
    } else {
        ch.period += ch.porta.speed;
        if (ch.period >= ch.porta.target) {
            ch.period = ch.porta.target;
            ch.porta.target = 0;
        }
    }
    // Glissando rounds what is heard to a semitone, while ch.period goes on sliding smoothly.
    // Writing the rounded value back would make slow slides stick or jump.
    int32_t period = ch.period;
    if (ch.porta.glissando)
        period = note_period(std::min(note_at_or_above(period, ch.rate_hz), note_count), ch.rate_hz);
    set_voice_period(ch, index, period);
}

void Player::vibrato(Channel& ch, int index) {
    Channel::Oscillator& v = ch.vibrato;
    // At the crest with depth 4 this is 255 x 4 >> 7, a swing of 7 periods.
    const int delta = (oscillator_value(v.waveform, v.position, v.position) * (v.command & 0x0F)) >> 7;
    const int32_t period = (v.position & 0x80) ? ch.period - delta : ch.period + delta;
    // A period of 0 would make the voice stand still, so the swing stops at 1.
    set_voice_period(ch, index, std::max<int32_t>(period, 1));
    // The high nibble times 4 is added each tick: speed 4 adds 16, so the byte wraps, and the wave
    // repeats, after 16 ticks.
    v.position = static_cast<uint8_t>(v.position + ((v.command >> 2) & 0x3C));
}

void Player::tremolo(Channel& ch) {
    Channel::Oscillator& t = ch.tremolo;
    // Shifts one bit less than vibrato: depth 4 at the crest swings the volume by 15.
    const int delta = (oscillator_value(t.waveform, t.position, ch.vibrato.position) * (t.command & 0x0F)) >> 6;
    const int volume = (t.position & 0x80) ? ch.volume - delta : ch.volume + delta;
    ch.voice_volume = std::clamp(volume, 0, max_volume);
    // Tells tick() to keep the bent volume. ch.volume itself is unchanged, so the level returns
    // once the tremolo ends.
    ch.volume_bent = true;
    t.position = static_cast<uint8_t>(t.position + ((t.command >> 2) & 0x3C));
}

void Player::volume_slide(Channel& ch) {
    const uint8_t p = ch.event.parameter;
    // The upward nibble wins when both are given: a parameter of 0x35 raises the volume by 3 a
    // tick.
    if (p >> 4) {
        ch.volume = static_cast<uint8_t>(std::min(ch.volume + (p >> 4), max_volume));
    } else {
        ch.volume = static_cast<uint8_t>(std::max(ch.volume - (p & 0x0F), 0));
    }
}

void Player::arpeggio(Channel& ch, int index) {
    // Cycles through the note, the high nibble and the low nibble. At speed 6, parameter 0x47 on
    // note 49 plays notes 49, 53, 56, 49, 53, 56.
    const int phase = counter_ % 3;
    const uint8_t p = ch.event.parameter;
    if (phase == 0) {
        set_voice_period(ch, index, ch.period);
        return;
    }
    set_voice_period(ch, index, arpeggio_period(ch.period, ch.rate_hz, phase == 1 ? p >> 4 : p & 0x0F));
}

// ProTracker moves the channel's own start, so a later note without an
// instrument starts there, and a second offset adds to the first.
void Player::sample_offset(Channel& ch) {
    if (ch.event.parameter != 0) ch.sample_offset = ch.event.parameter;
    // The parameter counts blocks of 256. With 0x10 on a sample of 10000, the first pass leaves
    // start 4096 and length 5904, which the note plays; the second leaves 8192 and 1808 for a
    // later note without an instrument.
    const uint32_t offset = static_cast<uint32_t>(ch.sample_offset) << 8;
    if (offset < ch.length) {
        ch.length -= offset;
        ch.start += offset;
    } else {
        // An offset at or past the end leaves the start where it is and plays just a two-sample
        // stub before any loop.
        ch.length = 2;
    }
}

void Player::pattern_loop(Channel& ch) {
    const uint8_t x = ch.event.extended_argument();
    if (x == 0) {
        ch.loop_row = static_cast<uint8_t>(row_);
        // play_row() has just logged this row, so the last entry is the loop's first row. SIZE_MAX
        // fails the size test below and selects the fallback there.
        ch.loop_log = rows_log_.empty() ? SIZE_MAX : rows_log_.size() - 1;
        return;
    }
    // E62 jumps back with the count at 2, then at 1, and passes on when it reaches 0, so the
    // section plays three times.
    if (ch.loop_count == 0) {
        ch.loop_count = x;
    } else if (--ch.loop_count == 0) {
        return;
    }
    flow_.break_row = ch.loop_row;
    flow_.loop_jump = true;
    // The loop's repeats are not the song coming round: every row read since
    // its first (in whichever pattern) is new again.
    if (ch.loop_log < rows_log_.size()) {
        for (size_t i = ch.loop_log; i < rows_log_.size(); ++i) {
            rows_read_[rows_log_[i] / pattern_block::rows].reset(rows_log_[i] % pattern_block::rows);
        }
        // The first row is logged again at this same index when the loop comes back to it, which
        // keeps loop_log valid for the next repeat.
        rows_log_.resize(ch.loop_log);
    } else {
        // The log no longer reaches back to the loop's start, as after a seek or forget_rows(), so
        // the rows from the loop's start to here are cleared in the current order entry.
        for (int r = ch.loop_row; r <= row_; ++r) {
            rows_read_[static_cast<size_t>(shown_.order)].reset(static_cast<size_t>(r));
        }
    }
}

void Player::retrigger(Channel& ch, int index) {
    const uint8_t x = ch.event.extended_argument();
    // Also keeps the remainder below from dividing by zero.
    if (x == 0) return;
    if (counter_ == 0 && ch.event.note != 0) return;  // the note itself just started it
    if (counter_ % x != 0) return;
    // Restarts the sample at the pitch the voice already has. E93 at speed 6 does so on tick 3,
    // and on tick 0 too when the row has no note.
    trigger(ch, index);
}

void Player::set_speed(uint8_t parameter) {
    // Ignoring 0 keeps the speed at 1 or more.
    if (parameter == 0) return;
    // Values 1 to 31 are ticks per row and apply to the row being played; from 32 up they are the
    // tempo, so F06 sets speed 6 and F7D tempo 125.
    if (parameter < 32) {
        speed_ = parameter;
        counter_ = 0;
    } else {
        tempo_ = parameter;
    }
}

}  // namespace soundkit
