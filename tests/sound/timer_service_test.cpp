#include "sound/timer_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios.h"
#include "support/test_machine.h"

namespace {

using korvax::timer_service_state;
using pc::FarPtr;

constexpr int64_t second = pc::ps_per_second;

// When the n-th period of `count` clocks ends, counted from `from_ps`.
int64_t tick_ps(int64_t from_ps, int64_t n, int64_t count) {
    const __int128 scaled = static_cast<__int128>(n) * count * second;
    return from_ps + static_cast<int64_t>((scaled + pc::Pit::input_hz - 1) / pc::Pit::input_hz);
}

// Interrupt 8 as the program finds it: a handler that counts its calls and
// acknowledges the interrupt controller, as the BIOS's does.
struct CountingOldHandler {
    explicit CountingOldHandler(pc::Machine& m) {
        address = m.program_routine("test.old_int08", [this, &m] {
            ++calls;
            m.outp(0x20, 0x20);
        });
        pc::dos_set_vector(m, 8, address);
    }
    FarPtr address;
    int calls = 0;
};

TEST(TimerService, At70HzTheOldHandlerRuns17045TimesIn65536Ticks) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    CountingOldHandler old(m);
    int ticks = 0;
    std::vector<bool> flag_inside;
    const FarPtr callback = m.program_routine("test.callback", [&] {
        if (++ticks <= 3) flag_inside.push_back(m.interrupts_enabled());
    });

    korvax::timer_start(m);
    m.set_io_trace(true);
    korvax::timer_set_rate(m, 70);
    const std::vector<pc::IoAccess> programming = m.io_trace();
    korvax::timer_set_callback(m, callback);
    const int64_t loaded = m.now_ps();

    using pc::IoDirection;
    EXPECT_EQ(programming, (std::vector<pc::IoAccess>{{0x43, 8, IoDirection::write, 0x36, false},
                                                      {0x40, 8, IoDirection::write, 0x95, false},
                                                      {0x40, 8, IoDirection::write, 0x42, false}}));
    EXPECT_EQ(timer_service_state(m).timer_step, 17045);

    m.wait_until(tick_ps(loaded, 65536, 17045));
    EXPECT_EQ(ticks, 65536);
    EXPECT_EQ(old.calls, 17045);
    EXPECT_EQ(flag_inside, (std::vector<bool>{false, false, false}));  // the callback runs with interrupts off
    EXPECT_EQ(timer_service_state(m).timer_accumulator, 0);            // 65536 steps of 17045 come round exactly
}

TEST(TimerService, SendsTheEndOfInterruptItselfOnlyOnTicksThatDoNotChain) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    CountingOldHandler old(m);
    korvax::timer_start(m);
    korvax::timer_set_rate(m, 70);
    const int64_t loaded = m.now_ps();
    m.set_io_trace(true);
    // Ticks 1-3 add up to 51135: no carry. Tick 4 carries and chains.
    for (int n = 1; n <= 4; ++n) {
        m.clear_io_trace();
        m.wait_until(tick_ps(loaded, n, 17045));
        const std::vector<pc::IoAccess> eoi{{0x20, 8, pc::IoDirection::write, 0x20, false}};
        EXPECT_EQ(m.io_trace(), eoi) << "tick " << n;  // on tick 4 it is the old handler's
        EXPECT_EQ(old.calls, n == 4 ? 1 : 0);
    }
}

TEST(TimerService, TheDosClockKeepsRealPaceForAMinuteAt70Hz) {
    test::TestMachine t;  // the BIOS handler on interrupt 8, the clock at 20:00:00
    pc::Machine& m = t.machine;
    korvax::timer_start(m);
    korvax::timer_set_rate(m, 70);
    korvax::timer_set_callback(m, m.program_routine("test.nothing", [] {}));
    m.wait_until(60 * second);
    const pc::DosTime now = pc::dos_get_time(m);
    const int hundredths = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
    EXPECT_NEAR(hundredths, (20 * 3600 + 60) * 100, 6);  // within one 55 ms BIOS tick
}

TEST(TimerService, TwoStartsAndOneStopPutBackTheFirstVector) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    CountingOldHandler old(m);
    korvax::timer_start(m);
    const FarPtr hooked = pc::dos_get_vector(m, 8);
    EXPECT_EQ(hooked, m.code().address_of("timer_interrupt"));
    EXPECT_EQ(timer_service_state(m).timer_step, 0xFFFF);
    korvax::timer_set_rate(m, 70);
    korvax::timer_start(m);  // changes nothing
    EXPECT_EQ(timer_service_state(m).old_timer_vector, old.address);
    EXPECT_EQ(timer_service_state(m).timer_installed, 1);
    EXPECT_EQ(m.pit().period(0), 17045u);

    korvax::timer_stop(m);
    EXPECT_EQ(pc::dos_get_vector(m, 8), old.address);
    EXPECT_EQ(m.pit().period(0), 65536u);
    EXPECT_EQ(m.pit().mode(0), 3);
    EXPECT_EQ(timer_service_state(m).timer_installed, 0);
    korvax::timer_stop(m);  // nothing to undo
    EXPECT_EQ(pc::dos_get_vector(m, 8), old.address);
}

TEST(TimerService, CallsInTheWrongStateChangeNothing) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const FarPtr bios = pc::dos_get_vector(m, 8);
    m.set_io_trace(true);
    korvax::timer_set_rate(m, 70);  // before any start
    korvax::timer_stop(m);
    EXPECT_TRUE(m.io_trace().empty());
    EXPECT_EQ(timer_service_state(m).timer_step, 0);
    EXPECT_EQ(pc::dos_get_vector(m, 8), bios);

    const FarPtr callback = m.program_routine("test.callback", [] {});
    korvax::timer_set_callback(m, callback);  // stored at once
    EXPECT_EQ(timer_service_state(m).timer_callback, callback);
    korvax::timer_start(m);
    korvax::timer_stop(m);
    m.clear_io_trace();
    korvax::timer_set_rate(m, 70);  // after the stop
    EXPECT_TRUE(m.io_trace().empty());
    EXPECT_EQ(m.pit().period(0), 65536u);
    EXPECT_EQ(timer_service_state(m).timer_step, 0xFFFF);  // left as the stop found it
}

TEST(TimerService, ABusyCallbackIsNotEnteredAgain) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int entered = 0;
    uint16_t accumulator_inside = 0;
    // A callback that acknowledges its tick and lets interrupts in while it
    // works, when the next tick is already waiting.
    const FarPtr callback = m.program_routine("test.slow", [&] {
        ++entered;
        m.outp(0x20, 0x20);
        m.raise_irq(0);
        m.enable();  // the tick comes in here
        accumulator_inside = timer_service_state(m).timer_accumulator;
        m.disable();
    });
    korvax::timer_start(m);
    korvax::timer_set_rate(m, 70);
    korvax::timer_set_callback(m, callback);
    m.wait_until(second / 60);  // one tick
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(accumulator_inside, 17045);  // the tick inside did its own work ...
    EXPECT_EQ(timer_service_state(m).timer_accumulator, 2 * 17045);
    EXPECT_EQ(timer_service_state(m).callback_busy, 0);  // ... and the outer one cleared the flag
}

TEST(TimerService, RestoreDosTimeSetsTimeAndDateFromTheClock) {
    struct Case {
        pc::CivilTime clock;
        pc::DosDate date;  // expected after the restore
    };
    const Case cases[] = {
        {{1995, 12, 31, 23, 59, 59}, {1995, 12, 31}},
        // Year register 24 reads as 1924, which DOS refuses: the date stays.
        {{2024, 6, 15, 10, 20, 30}, {1990, 1, 1}},
    };
    for (const Case& c : cases) {
        pc::MachineSettings settings;
        settings.start_time = c.clock;
        test::TestMachine t({}, settings);
        pc::Machine& m = t.machine;
        ASSERT_TRUE(pc::dos_set_date(m, 1990, 1, 1));
        ASSERT_TRUE(pc::dos_set_time(m, {1, 2, 3, 0}));
        korvax::restore_dos_time(m);
        const pc::DosTime time = pc::dos_get_time(m);
        const pc::DosDate date = pc::dos_get_date(m);
        EXPECT_EQ((std::vector<int>{time.hour, time.minute, time.second}),
                  (std::vector<int>{c.clock.hour, c.clock.minute, c.clock.second}));
        EXPECT_EQ((std::vector<int>{date.year, date.month, date.day}),
                  (std::vector<int>{c.date.year, c.date.month, c.date.day}));
    }
}

}  // namespace
