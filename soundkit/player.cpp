/*
 * Walks a song's order list and patterns in module memory and turns each tick into calls on the
 * voices. start() loads the song header and must succeed before tick(), seek() or stop() do
 * anything. Every speed_ ticks, tick() reads a row with play_row(), or reruns the effects of a
 * delayed row, and advance_row() then picks the next one. Effects on that row leave their wishes
 * in flow_, which advance_row() and next_position() consume in the same tick. order_ and row_
 * therefore point ahead for the rest of the row, while shown_ keeps the row that is sounding.
 */
#include "soundkit/player.h"

#include <algorithm>

#include "soundkit/records.h"

namespace soundkit {

namespace {
constexpr int default_speed = 6;
constexpr int default_tempo = 125;
constexpr int rows_per_pattern = pattern_block::rows;
constexpr int positions = song_header::order_list_size;
}  // namespace

bool Player::start(pc::FarPtr module) {
    // Must come before channel_count_ changes: stop() silences as many voices as the old module
    // used.
    stop();
    module_ = module;
    order_count_ = std::min<int>(memory_.read16(module + song_header::order_count) & 0xFF, positions);
    channel_count_ = std::min<int>(memory_.read16(module + song_header::channel_count), max_channels);
    const uint8_t speed = memory_.read8(module + song_header::initial_speed);
    const uint8_t tempo = memory_.read8(module + song_header::initial_tempo);
    speed_ = speed == 0 ? default_speed : speed;
    tempo_ = tempo == 0 ? default_tempo : tempo;
    counter_ = speed_ - 1;  // so that the first tick reads the first row
    flow_ = {};
    shown_ = {};
    clear_rows();
    channels_.fill(Channel{});
    for (int i = 0; i < channel_count_; ++i) {
        Channel& ch = channels_[static_cast<size_t>(i)];
        ch.balance = memory_.read8(module + song_header::channel_pan + i);
        voices_.set_balance(i, ch.balance);
    }
    const int first = first_playable(0);
    if (first < 0 || channel_count_ == 0) return false;
    enter_order(first);
    row_ = 0;
    playing_ = true;
    return true;
}

void Player::stop() {
    if (!playing_) return;
    playing_ = false;
    for (int i = 0; i < channel_count_; ++i) voices_.stop(i);
}

uint8_t Player::order_entry(int index) { return memory_.read8(module_ + song_header::order_list + index); }

// The first entry at or after `from` (wrapping) without the top bit; -1 when there is none.
int Player::first_playable(int from) {
    // Tries each entry once, so the search ends even if all are marked: with 5 entries and from =
    // 3 it looks at 3, 4, 0, 1, 2. An empty list falls through to -1.
    for (int k = 0; k < order_count_; ++k) {
        const int index = (from + k) % order_count_;
        if ((order_entry(index) & 0x80) == 0) return index;
    }
    return -1;
}

void Player::enter_order(int index) {
    order_ = index;
    const uint8_t pattern = order_entry(index) & 0x7F;
    pattern_.open(memory_, memory_.read_far(module_ + module_record::pattern_slots + 4 * pattern));
}

void Player::tick() {
    if (!playing_) return;
    for (int i = 0; i < channel_count_; ++i) channels_[static_cast<size_t>(i)].volume_bent = false;
    // At speed 6 the counter runs 0 to 5, and the tick that would make it 6 becomes tick 0 of the
    // next row.
    if (++counter_ >= speed_) {
        counter_ = 0;
        if (flow_.delay_left == 0) {
            play_row();
        } else {
            // A delayed row is not read again, so its notes do not restart by themselves; the
            // per-tick effects run even on its tick 0.
            for (int i = 0; i < channel_count_; ++i) run_effects(channels_[static_cast<size_t>(i)], i);
        }
        advance_row();
    } else {
        for (int i = 0; i < channel_count_; ++i) run_effects(channels_[static_cast<size_t>(i)], i);
    }
    shown_.tick = counter_;
    for (int i = 0; i < channel_count_; ++i) {
        Channel& ch = channels_[static_cast<size_t>(i)];
        // The channel's own volume goes out unless tremolo() bent it this tick. This waits until
        // all effects have run, so slides and cuts are heard in the tick that makes them.
        if (!ch.volume_bent) ch.voice_volume = ch.volume;
        voices_.set_volume(i, ch.voice_volume);
    }
}

void Player::clear_rows() {
    for (auto& rows : rows_read_) rows.reset();
    rows_log_.clear();
    looped_ = false;
}

void Player::forget_rows() {
    clear_rows();
    // The row now sounding stays marked, so coming back to it counts as a repeat.
    rows_read_[static_cast<size_t>(shown_.order)].set(static_cast<size_t>(shown_.row));
    rows_log_.push_back(static_cast<uint16_t>(shown_.order * rows_per_pattern + shown_.row));
}

void Player::seek(int order) {
    if (!playing_) return;
    const int first = first_playable(std::clamp(order, 0, std::max(order_count_ - 1, 0)));
    if (first < 0) return;
    enter_order(first);
    row_ = 0;
    flow_ = {};
    counter_ = speed_ - 1;
    clear_rows();
}

void Player::play_row() {
    shown_.order = order_;
    shown_.row = row_;
    auto& read = rows_read_[static_cast<size_t>(order_)];
    // Marked and logged before the events run, because pattern_loop() takes the last log entry to
    // be the current row and may clear its mark again.
    if (read.test(static_cast<size_t>(row_))) looped_ = true;
    read.set(static_cast<size_t>(row_));
    rows_log_.push_back(static_cast<uint16_t>(order_ * rows_per_pattern + row_));
    const Row events = pattern_.row(memory_, row_, channel_count_);
    for (int i = 0; i < channel_count_; ++i) {
        Channel& ch = channels_[static_cast<size_t>(i)];
        ch.event = events[static_cast<size_t>(i)];
        play_event(ch, i);
    }
    // What each voice goes on with once its pass ends: an instrument given
    // without a note takes over there.
    for (int i = 0; i < channel_count_; ++i) {
        const Channel& ch = channels_[static_cast<size_t>(i)];
        const SampleSpan loop =
            ch.loop_length == 0 ? SampleSpan{} : SampleSpan{ch.record, ch.loop_start, ch.loop_start + ch.loop_length};
        voices_.set_loop(i, loop);
    }
}

// The end of a row tick: on to the next row, unless a delay repeats this
// one, a loop goes back, or a break or jump leaves the pattern.
void Player::advance_row() {
    ++row_;
    // EE2 sets delay to 3. This call leaves delay_left at 2 and steps back to the same row; the
    // next leaves 1 and steps back again; the third reaches 0 and lets the row pass. The row lasts
    // three row times in all.
    if (flow_.delay != 0) {
        flow_.delay_left = flow_.delay;
        flow_.delay = 0;
    }
    if (flow_.delay_left != 0 && --flow_.delay_left != 0) --row_;
    if (flow_.loop_jump) {
        flow_.loop_jump = false;
        row_ = flow_.break_row;
        flow_.break_row = 0;
    }
    // next_position() clears position_jump, so a break on the last row moves on one entry, not
    // two.
    if (row_ >= rows_per_pattern) next_position();
    if (flow_.position_jump) next_position();
}

void Player::next_position() {
    row_ = flow_.break_row;
    flow_.break_row = 0;
    flow_.position_jump = false;
    // A position jump has left order_ one below its goal, so the same step serves both cases.
    // Going past the end of the list returns to entry 0.
    int next = (order_ + 1) & 0x7F;
    if (next >= order_count_) next = 0;
    enter_order(first_playable(next));
}

void Player::read_instrument(Channel& ch, uint8_t number) {
    if (number < 1 || number > module_record::instrument_slot_count) return;
    const pc::FarPtr record = memory_.read_far(module_ + module_record::instrument_slots + 4 * (number - 1));
    // An empty slot, like a number out of range, leaves the channel with the instrument it had.
    if (record.is_null()) return;
    ch.record = record;
    ch.instrument = number;
    const uint32_t length = memory_.read32(record + sample_record::length);
    const uint16_t flags = memory_.read16(record + sample_record::flags);
    const uint32_t loop_end = std::min(memory_.read32(record + sample_record::loop_end), length);
    const uint32_t loop_start = memory_.read32(record + sample_record::loop_start);
    // Also takes back whatever earlier sample offsets added to the start.
    ch.start = 0;
    // The loop end was cut to the sample length above: a length of 1000 with a loop from 200 to
    // 5000 loops over 200 to 1000. A loop that is empty after the cut plays as no loop.
    if ((flags & sample_record::flag_looped) && loop_start < loop_end) {
        // A looped sample plays up to its loop end, then the loop over and over.
        ch.length = loop_end;
        ch.loop_start = loop_start;
        ch.loop_length = loop_end - loop_start;
    } else {
        ch.length = length;
        ch.loop_start = 0;
        ch.loop_length = 0;
    }
    ch.volume = std::min<uint8_t>(memory_.read8(record + sample_record::volume), 64);
    const uint16_t rate = memory_.read16(record + sample_record::rate);
    ch.rate_hz = rate == 0 ? reference_rate_hz : rate;
}

}  // namespace soundkit
