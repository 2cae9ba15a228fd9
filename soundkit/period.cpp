/*
 * Turns notes and sample rates into periods, and periods back into notes. A rate that exactly
 * equals one of the finetune rates takes its periods from ProTracker's table for that finetune,
 * stretched over the kit's octaves; other rates scale the periods of finetune 0. The PC and Amiga
 * rates of one finetune share a table, so a period from note_period has to be played against the
 * clock that period_clock_of gives for the same rate. The tables are filled before main and only
 * read afterwards.
 */
#include "soundkit/period.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace soundkit {

namespace {
// ProTracker's own tables, C-1 to B-3 for each finetune, in the order its
// replayer keeps them (finetunes 0 to 7, then -8 to -1): rounded by hand, so
// that no formula gives them all.
using FinetuneTable = std::array<uint16_t, protracker_notes>;
constexpr std::array<FinetuneTable, 16> protracker_tables = {{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},  // 0
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},  // +1
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},  // +2
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},  // +3
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},  // +4
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},  // +5
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},  // +6
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},  // +7
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},  // -8
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},  // -7
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},  // -6
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},  // -5
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},  // -4
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},  // -3
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},  // -2
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},  // -1
}};
constexpr const FinetuneTable& protracker_octaves = protracker_tables[0];

// The low four bits give the row: 0 to 7 stay as they are, -8 becomes 8 and -1 becomes 15. The
// rate tables use another order, finetune + 8, so the two indexes must not be mixed.
constexpr size_t table_of(int finetune) { return static_cast<size_t>(finetune & 15); }

// A ProTracker table over the kit's eight octaves: doubled below, halved above (truncated).
constexpr uint16_t extended_period(const FinetuneTable& octaves, int n) {
    // Adding 11 rounds the octave count up. Note 36, one below C-1, gives below = 1 and index 11,
    // so 453 becomes 906; note 1 gives below = 3 and index 0, so 856 becomes 6848. The largest
    // result, 907 << 3 = 7256, fits in 16 bits.
    if (n < protracker_first_note) {
        const int below = (protracker_first_note - n + 11) / 12;  // octaves under C-1
        return static_cast<uint16_t>(octaves[static_cast<size_t>(n + 12 * below - protracker_first_note)] << below);
    }
    // Note 73 gives above = 1 and index 24, so 214 becomes 107. Note 96 gives above = 2 and index
    // 35, so 113 becomes 28.
    if (n > protracker_last_note) {
        const int above = (n - protracker_last_note + 11) / 12;  // octaves over B-3
        return static_cast<uint16_t>(octaves[static_cast<size_t>(n - 12 * above - protracker_first_note)] >> above);
    }
    return octaves[static_cast<size_t>(n - protracker_first_note)];
}

constexpr std::array<uint16_t, note_count> build_table() {
    std::array<uint16_t, note_count> table{};
    for (int n = 1; n <= note_count; ++n) table[static_cast<size_t>(n - 1)] = extended_period(protracker_octaves, n);
    return table;
}
constexpr std::array<uint16_t, note_count> period_table = build_table();
// Pins both ends of the stretched table, 856 << 3 and 113 >> 2, so a change to the note constants
// or to the octave arithmetic that moves them fails to compile.
static_assert(period_table.front() == 6848 && period_table.back() == 28);

constexpr int finetunes = 16;  // -8 to 7

using RateTable = std::array<uint16_t, finetunes>;
// A finetune step is 1/96 of an octave, an eighth of a semitone, so -8 lies one whole semitone
// down. The Amiga rates are the same steps scaled by the ratio of the clocks, which lets both
// clocks use the same periods. Finetune 0 on the PC clock is the reference rate itself.
RateTable build_finetune_rates(Clock clock) {
    const double clock_ratio = clock == Clock::amiga ? static_cast<double>(amiga_clock_hz) / pc_clock_hz : 1.0;
    RateTable rates{};
    for (int f = -8; f <= 7; ++f) {
        rates[static_cast<size_t>(f + 8)] = static_cast<uint16_t>(
            std::lround(reference_rate_hz * std::exp2(static_cast<double>(f) / 96.0) * clock_ratio));
    }
    return rates;
}
// Filled during static initialisation, so a static initialiser in another source file must not
// count on these tables being ready.
const RateTable pc_rates = build_finetune_rates(Clock::pc);
const RateTable amiga_rates = build_finetune_rates(Clock::amiga);

// The extended tables of the 32 finetune rates, built once.
struct KeyedTables {
    // Rows follow table_of, as in protracker_tables. Sixteen are enough for both clocks, because
    // the clock changes the rate and not the period.
    std::array<std::array<uint16_t, note_count>, 16> periods{};
    KeyedTables() {
        for (int f = -8; f <= 7; ++f) {
            for (int n = 1; n <= note_count; ++n) {
                periods[table_of(f)][static_cast<size_t>(n - 1)] = extended_period(protracker_tables[table_of(f)], n);
            }
        }
    }
};
const KeyedTables keyed_tables;
}  // namespace

uint16_t table_period(int note) {
    if (note < 1 || note > note_count) return 0;
    return period_table[static_cast<size_t>(note - 1)];
}

// The period falls as the rate rises: at twice the reference rate 856 becomes 428. Adding rate / 2
// rounds to the nearest period. Rate 0 stands for the reference rate, which also keeps the
// division from failing, and a note out of range gives 0.
int32_t scaled_period(int note, uint16_t rate_hz) {
    const uint32_t p = table_period(note);
    const uint32_t rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    return static_cast<int32_t>((p * reference_rate_hz + rate / 2) / rate);
}

uint16_t protracker_period(int finetune, int index) {
    if (index < 0 || index >= protracker_notes) return 0;
    // The index counts from C-1, not from note 1. Without the clamp the mask in table_of would
    // wrap, and finetune 8 would pick the row of -8.
    return protracker_tables[table_of(std::clamp(finetune, -8, 7))][static_cast<size_t>(index)];
}

// Only an exact match counts, so rate 0 is refused. The PC rates are searched first and win if a
// rate is in both lists. `tuning` may be null and is left untouched when nothing matches.
bool is_finetune_rate(uint16_t rate_hz, Tuning* tuning) {
    for (Clock clock : {Clock::pc, Clock::amiga}) {
        const RateTable& rates = clock == Clock::amiga ? amiga_rates : pc_rates;
        const auto found = std::find(rates.begin(), rates.end(), rate_hz);
        if (found == rates.end()) continue;
        if (tuning != nullptr) *tuning = {static_cast<int>(found - rates.begin()) - 8, clock};
        return true;
    }
    return false;
}

int32_t note_period(int note, uint16_t rate_hz) {
    if (note < 1 || note > note_count) return 0;
    Tuning tuning;
    // The finetune tables cannot be replaced by scaling. For note 41 at finetune +1 the table
    // holds 674, while scaling 678 by that finetune gives 673.
    if (!is_finetune_rate(rate_hz, &tuning)) return scaled_period(note, rate_hz);
    return keyed_tables.periods[table_of(tuning.finetune)][static_cast<size_t>(note - 1)];
}

uint32_t period_clock_of(uint16_t rate_hz) {
    Tuning tuning;
    // The tuning is read only after a match; a rate that is in neither list, 0 included, runs on
    // the PC clock.
    return is_finetune_rate(rate_hz, &tuning) && tuning.clock == Clock::amiga ? amiga_clock_hz : pc_clock_hz;
}

// At the reference rate, period 430 lies between note 48 (453) and note 49 (428) and gives 49.
// Where neighbouring notes share a period, the lowest of them is returned. A period below that of
// the highest note gives note_count + 1, which callers must not take for a note.
int note_at_or_above(int32_t period, uint16_t rate_hz) {
    int low = 1;
    int high = note_count + 1;  // periods fall with the note: find the first note at or below `period`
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

// Unlike is_finetune_rate this always answers, with the nearest finetune rate, so a rate far above
// both lists comes back as finetune 7. Rate 0 is read as the reference rate and gives finetune 0
// on the PC clock.
Tuning tuning_of(uint16_t rate_hz) {
    const double rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    Tuning best;
    double best_distance = 1e9;
    for (Clock clock : {Clock::pc, Clock::amiga}) {
        for (int f = -8; f <= 7; ++f) {
            // The logarithm of the ratio measures distance as pitch, so being sharp or flat by the
            // same interval weighs the same.
            const double distance = std::abs(std::log(rate / finetune_rate(f, clock)));
            // A strict comparison keeps the first of two equal distances: the PC clock before the
            // Amiga's, then the lower finetune.
            if (distance < best_distance) {
                best_distance = distance;
                best = {f, clock};
            }
        }
    }
    return best;
}

}  // namespace soundkit
