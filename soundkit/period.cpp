#include "soundkit/period.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace soundkit {

namespace {
// ProTracker's C-1 octave; the others are this octave doubled or halved (truncated).
constexpr std::array<uint16_t, 12> base_octave = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};
constexpr int base_octave_index = 3;  // notes 37-48

constexpr std::array<uint16_t, note_count> build_table() {
    std::array<uint16_t, note_count> table{};
    for (int i = 0; i < note_count; ++i) {
        const int octave = i / 12;
        const uint16_t base = base_octave[static_cast<size_t>(i % 12)];
        table[static_cast<size_t>(i)] = octave < base_octave_index
                                            ? static_cast<uint16_t>(base << (base_octave_index - octave))
                                            : static_cast<uint16_t>(base >> (octave - base_octave_index));
    }
    return table;
}
constexpr std::array<uint16_t, note_count> period_table = build_table();
static_assert(period_table.front() == 6848 && period_table.back() == 28);

std::array<uint16_t, 16> build_finetune_rates() {
    std::array<uint16_t, 16> rates{};
    for (int f = -8; f <= 7; ++f) {
        rates[static_cast<size_t>(f + 8)] =
            static_cast<uint16_t>(std::lround(reference_rate_hz * std::exp2(static_cast<double>(f) / 96.0)));
    }
    return rates;
}
const std::array<uint16_t, 16> finetune_rates = build_finetune_rates();
}  // namespace

uint16_t table_period(int note) {
    if (note < 1 || note > note_count) return 0;
    return period_table[static_cast<size_t>(note - 1)];
}

int32_t note_period(int note, uint16_t rate_hz) {
    const uint32_t p = table_period(note);
    const uint32_t rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    return static_cast<int32_t>((p * reference_rate_hz + rate / 2) / rate);
}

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

uint16_t finetune_rate(int finetune) {
    if (finetune < -8) finetune = -8;
    if (finetune > 7) finetune = 7;
    return finetune_rates[static_cast<size_t>(finetune + 8)];
}

int nearest_finetune(uint16_t rate_hz) {
    const double rate = rate_hz == 0 ? reference_rate_hz : rate_hz;
    int best = 0;
    double best_distance = 1e9;
    for (int f = -8; f <= 7; ++f) {
        const double distance = std::abs(std::log(rate / finetune_rate(f)));
        if (distance < best_distance) {
            best_distance = distance;
            best = f;
        }
    }
    return best;
}

}  // namespace soundkit
