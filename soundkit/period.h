#pragma once

#include <cstdint>

// The kit's periods: frequency = clock / period Hz, the clock the kit's
// 3579364 Hz unless a rate says otherwise (below). A note n (1-96) of an
// instrument with reference rate r sounds at period p(n) x 8363 / r, where p
// is the Amiga period table over eight octaves, 6848 for note 1 down to 28
// for note 96. ProTracker's three octaves (notes 37-72) hold the Amiga's own
// hand-rounded values; the octaves below double them and those above halve
// them (truncated).
//
// The converter gives a module's instruments one of 32 exact rates, one for
// each of ProTracker's 16 finetunes on each of two clocks. The player plays
// those as ProTracker does: from its own table of the finetune, in periods of
// the clock the rate names, so that no rounding of the rate or the clock
// reaches the pitch. Every other rate plays by the formula.
namespace soundkit {

constexpr int note_count = 96;
constexpr uint32_t reference_rate_hz = 8363;  // the rate at which p(n) itself is the period

// ProTracker's three octaves (its C-1 to B-3, periods 856 to 113) are notes 37 to 72.
constexpr int protracker_first_note = 37;
constexpr int protracker_last_note = 72;
constexpr int protracker_notes = 36;

// The clock a module's periods were written for. The kit counts the PC's
// 3579364 Hz; a ProTracker module counts the PAL Amiga's 3546895 Hz.
enum class Clock : uint8_t { pc, amiga };
constexpr uint32_t pc_clock_hz = 3579364;
constexpr uint32_t amiga_clock_hz = 3546895;

struct Tuning {
    int finetune = 0;
    Clock clock = Clock::pc;
};

// p(n) for n in 1-96; 0 outside.
uint16_t table_period(int note);

// p(n) x 8363 / rate, rounded; a rate of 0 counts as 8363. 0 for notes
// outside 1-96. What the record's rate means, and the period of every rate
// that names no finetune.
int32_t scaled_period(int note, uint16_t rate_hz);

// ProTracker's period for its note index 0-35 (C-1 to B-3) at a finetune, -8 to 7.
uint16_t protracker_period(int finetune, int index);

// ProTracker's finetune (-8 to 7, eighths of a semitone) as a reference rate:
// 8363 x 2^(finetune / 96), and for the Amiga's clock that times
// 3546895 / 3579364, rounded. The converter and the E5x command agree on it;
// the 32 rates are all different.
uint16_t finetune_rate(int finetune, Clock clock = Clock::pc);

// True when the rate is exactly one of the 32, with its finetune and clock.
bool is_finetune_rate(uint16_t rate_hz, Tuning* tuning = nullptr);

// The period the player gives note n (1-96) at this rate: for a finetune
// rate, ProTracker's table of the finetune (doubled below C-1, halved above
// B-3, truncated) in periods of the rate's clock; for any other rate,
// scaled_period on the kit's clock. 0 for notes outside 1-96.
int32_t note_period(int note, uint16_t rate_hz);

// The clock that note_period's periods count at this rate, in Hz.
uint32_t period_clock_of(uint16_t rate_hz);

// The first note, counting from note 1 downwards in period, whose period at
// this rate is at or below `period`: ProTracker's table search. 97 when even
// note 96 lies above it.
int note_at_or_above(int32_t period, uint16_t rate_hz);

// The finetune and clock whose rate lies nearest to `rate_hz` (relative distance).
Tuning tuning_of(uint16_t rate_hz);

}  // namespace soundkit
