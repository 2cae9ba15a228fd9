// The kit's note table and its finetunes.
#include "soundkit/period.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/mod_builder.h"

namespace {

using soundkit::Clock;
using soundkit::table_period;

// Checks the note-to-period table against a separately held ProTracker table and by octave steps
// outside it, then sends each finetune's sample rate back through the reverse lookup.
TEST(PeriodTable, HoldsProTrackersOwnPeriodsForItsThreeOctaves) {
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(table_period(soundkit::protracker_first_note + i), test::protracker_periods[static_cast<size_t>(i)])
            << "note " << soundkit::protracker_first_note + i;
    }
}

TEST(PeriodTable, DoublesBelowAndHalvesAboveThem) {
    EXPECT_EQ(table_period(1), 6848);
    EXPECT_EQ(table_period(soundkit::note_count), 28);
    for (int n = 1; n < soundkit::protracker_first_note; ++n) EXPECT_EQ(table_period(n), 2 * table_period(n + 12)) << n;
    // Halving drops the fraction: note 72 is 113, so note 84 must be 56 and note 96 must be 28.
    for (int n = soundkit::protracker_last_note + 1; n <= soundkit::note_count; ++n) {
        EXPECT_EQ(table_period(n), table_period(n - 12) / 2) << n;
    }
    // Numbers just outside the table give period 0.
    EXPECT_EQ(table_period(0), 0);
    EXPECT_EQ(table_period(soundkit::note_count + 1), 0);
}

// Each finetune's rate, on either clock, is the one the rate names back.
TEST(PeriodTable, EveryFinetuneRateNamesItsFinetuneAndClock) {
    for (Clock clock : {Clock::pc, Clock::amiga}) {
        const double ratio = clock == Clock::amiga ? 3546895.0 / 3579364 : 1.0;
        for (int f = -8; f <= 7; ++f) {
            const uint16_t rate = soundkit::finetune_rate(f, clock);
            // An octave is 96 finetune steps, eight to a semitone, so f = -8 scales the rate by
            // 2^(-1/12).
            EXPECT_EQ(rate, std::lround(8363 * std::exp2(f / 96.0) * ratio));
            const soundkit::Tuning tuning = soundkit::tuning_of(rate);
            EXPECT_EQ(tuning.finetune, f);
            EXPECT_EQ(tuning.clock, clock);
        }
    }
}

}  // namespace
