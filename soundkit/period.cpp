/*
 * Converts between notes, periods and reference rates. The note table is built at compile time
 * from three octaves, extended by doubling below and halving above; note_period scales it by an
 * instrument's rate, and note_at_or_above searches the scaled periods. Finetune rates for both
 * clocks are kept in two small tables, and tuning_of finds the entry nearest to a given rate.
 */
#include "soundkit/period.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace soundkit {

namespace {
// ProTracker's own table at finetune 0, C-1 to B-3: rounded by hand, so that
// no halving rule gives its third octave.
constexpr std::array<uint16_t, 36> protracker_octaves = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1 to B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2 to B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3 to B-3
};

constexpr std::array<uint16_t, note_count> build_table() {
    std::array<uint16_t, note_count> table{};
    for (int n = 1; n <= note_count; ++n) {
        uint16_t period = 0;
        if (n < protracker_first_note) {
            // Adding 11 rounds up to whole octaves. Note 1 gives 47 / 12 = 3, so it takes entry 0,
            // 856, and shifts it left by 3 to 6848.
            const int below = (protracker_first_note - n + 11) / 12;  // octaves under C-1
            period = static_cast<uint16_t>(
                protracker_octaves[static_cast<size_t>(n + 12 * below - protracker_first_note)] << below);
        } else if (n > protracker_last_note) {
            // Note 96 gives 35 / 12 = 2, so it takes entry 35, 113, and shifts it right by 2 to
            // 28.
            const int above = (n - protracker_last_note + 11) / 12;  // octaves over B-3
            period = static_cast<uint16_t>(
                protracker_octaves[static_cast<size_t>(n - 12 * above - protracker_first_note)] >> above);
        } else {
            period = protracker_octaves[static_cast<size_t>(n - protracker_first_note)];
        }
        table[static_cast<size_t>(n - 1)] = period;
    }
    return table;
}
constexpr std::array<uint16_t, note_count> period_table = build_table();
static_assert(period_table.front() == 6848 && period_table.back() == 28);

constexpr int finetunes = 16;  // -8 to 7

using RateTable = std::array<uint16_t, finetunes>;
// An octave is 96 steps, 12 semitones of 8 eighths. Finetune 0 comes to 8363 for the PC's clock
// and 8287 for the Amiga's.
RateTable build_finetune_rates(Clock clock) {
    const double clock_ratio = clock == Clock::amiga ? static_cast<double>(amiga_clock_hz) / pc_clock_hz : 1.0;
    RateTable rates{};
    for (int f = -8; f <= 7; ++f) {
        rates[static_cast<size_t>(f + 8)] = static_cast<uint16_t>(
            std::lround(reference_rate_hz * std::exp2(static_cast<double>(f) / 96.0) * clock_ratio));
    }
    return rates;
}
// Filled at run time, so finetune_rate must not be called from another file's static initialisers,
// which may run first.
const RateTable pc_rates = build_finetune_rates(Clock::pc);
const RateTable amiga_rates = build_finetune_rates(Clock::amiga);
}  // namespace

uint16_t table_period(int note) {
    if (note < 1 || note > note_count) return 0;
    return period_table[static_cast<size_t>(note - 1)];
}

int32_t note_period(int note, uint16_t rate_hz) {
    const uint32_t p = table_period(note);
    const uint32_t rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    // Adding half the rate rounds to nearest: note 37 at rate 8287 is 7158728 / 8287 = 863.85, so
    // 864. The largest product, 6848 x 8363, fits in 32 bits.
    return static_cast<int32_t>((p * reference_rate_hz + rate / 2) / rate);
}

int note_at_or_above(int32_t period, uint16_t rate_hz) {
    int low = 1;
    int high = note_count + 1;  // periods fall with the note: find the first note at or below `period`
    // Notes below `low` are known to have periods above `period`; `high` is at or below it, or is
    // 97, which is never looked up. At rate 8363, a period of 430 falls between 453 for note 48
    // and 428 for note 49, and gives 49.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (note_period(mid, rate_hz) <= period) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

uint16_t finetune_rate(int finetune, Clock clock) {
    finetune = std::clamp(finetune, -8, 7);
    return (clock == Clock::amiga ? amiga_rates : pc_rates)[static_cast<size_t>(finetune + 8)];
}

Tuning tuning_of(uint16_t rate_hz) {
    const double rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    Tuning best;
    double best_distance = 1e9;
    for (Clock clock : {Clock::pc, Clock::amiga}) {
        for (int f = -8; f <= 7; ++f) {
            // The logarithm measures the ratio, so a rate too high and one too low by the same
            // factor are equally far.
            const double distance = std::abs(std::log(rate / finetune_rate(f, clock)));
            // Strictly less, so the first candidate wins a tie, and the PC's clock is tried first.
            if (distance < best_distance) {
                best_distance = distance;
                best = {f, clock};
            }
        }
    }
    return best;
}

}  // namespace soundkit
