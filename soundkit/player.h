#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "pc/pc.h"
#include "soundkit/channel.h"
#include "soundkit/pattern.h"
#include "soundkit/voices.h"

// The module player: reads a ModuleRecord's song header, order list,
// instrument slots and pattern blocks in place and drives one voice per
// channel, tick by tick, with ProTracker's effect set and its known
// behaviour. Tick 0 of a row reads the row (`play_row`); the other ticks run
// the row's effects (`run_effects`). Time is not its business: whoever calls
// `tick` keeps the beat (2 x tempo / 5 ticks a second), and a tempo change
// counts from the tick after the one that set it.
//
// Where the kit's eight octaves and ProTracker's three meet:
// - a slide from a period of ProTracker's range stops at its ends (C-1 and
//   B-3 at finetune 0, whatever the finetune, as on the Amiga); from outside
//   it, at the ends of the note table (notes 1 and 96 at the channel's rate);
// - an arpeggio from a note of ProTracker's range (37-72) that goes past its
//   top wraps as ProTracker's table does: one step past is period 0 (the voice
//   stands still, holding its level), further steps land on the bottom
//   octave one finetune higher;
// - E5x sets the channel's rate to the finetune's rate on the clock of the
//   rate it replaces (see period.h);
// - command 8 sets the channel's balance (voices.h); EFx (which rewrites
//   sample data in ProTracker) and E8x do nothing.
namespace soundkit {

class Player {
public:
    Player(pc::Memory& memory, VoiceSink& voices) : memory_(memory), voices_(voices) {}

    // Starts the module from order entry 0. False (and silence) when the
    // order list holds no entry to play.
    bool start(pc::FarPtr module);
    // The music voices fall silent and the player stops.
    void stop();
    bool playing() const { return playing_; }

    // Runs one tick.
    void tick();
    // The tempo the next tick runs at, and the ticks of a row.
    int tempo() const { return tempo_; }
    int speed() const { return speed_; }

    // Goes on from row 0 of order entry `order` (or the next playable one)
    // at the next row, as a position jump would; the rows played so far are
    // forgotten, so that the song ends where it comes round from there.
    void seek(int order);
    int order_count() const { return order_count_; }

    // What the last tick left, for traces and tests.
    struct Position {
        int order = 0;
        int row = 0;
        int tick = 0;
    };
    Position position() const { return shown_; }
    int channel_count() const { return channel_count_; }
    const Channel& channel(int index) const { return channels_[static_cast<size_t>(index)]; }
    // The last tick read a row it had read before, other than a pattern
    // loop's own repeats: from here on the song repeats itself.
    bool looped() const { return looped_; }
    // Forgets the rows read but the last, so that looped() tells the next time round.
    void forget_rows();

private:
    struct Flow {                    // the row after this one, ProTracker's way
        int break_row = 0;           // where a break, a jump or a loop goes
        bool loop_jump = false;      // E6x jumps back inside the pattern
        bool position_jump = false;  // Bxx or Dxx: on to another order entry
        int delay = 0;               // EEx just set: rows to play in all
        int delay_left = 0;          // repetitions of this row still to come
    };

    void clear_rows();
    uint8_t order_entry(int index);
    int first_playable(int from);
    void enter_order(int index);
    void next_position();
    void advance_row();
    void play_row();
    void read_instrument(Channel& ch, uint8_t number);

    // The row's event on tick 0, and the effects of the other ticks.
    void play_event(Channel& ch, int index);
    void tick_zero_effects(Channel& ch, int index);
    void run_effects(Channel& ch, int index);
    void extended_effects(Channel& ch, int index);
    void trigger(Channel& ch, int index);
    void set_voice_period(Channel& ch, int index, int32_t period);

    void set_finetune(Channel& ch);
    void portamento(Channel& ch, int index, int amount);
    void set_tone_portamento(Channel& ch);
    void tone_portamento(Channel& ch, int index);
    void vibrato(Channel& ch, int index);
    void tremolo(Channel& ch);
    void volume_slide(Channel& ch);
    void arpeggio(Channel& ch, int index);
    void sample_offset(Channel& ch);
    void pattern_loop(Channel& ch);
    void retrigger(Channel& ch, int index);
    void set_speed(uint8_t parameter);

    pc::Memory& memory_;
    VoiceSink& voices_;
    pc::FarPtr module_;
    bool playing_ = false;
    int order_count_ = 0;
    int channel_count_ = 0;
    int speed_ = 6;
    int tempo_ = 125;
    int counter_ = 0;
    int order_ = 0;  // the entry and row the next row is read from
    int row_ = 0;
    Flow flow_;
    Position shown_;
    std::array<std::bitset<64>, 128> rows_read_{};  // by order entry and row
    std::vector<uint16_t> rows_log_;                 // the rows read, in order: order entry x 64 + row
    bool looped_ = false;
    PatternReader pattern_;
    std::array<Channel, max_channels> channels_{};
};

}  // namespace soundkit
