/*
 * Runs a simulated PC through virtual time and checks which interrupts reach which handlers. Each
 * test builds its own machine, so vectors, masks and the clock start afresh. Most tests put a
 * routine from program_routine in a vector, then let time run with wait_until or raise a line and
 * call enable. The routine runs inside those calls and leaves its results in captured locals for
 * the assertions. A line stays in service until a handler acknowledges it, either by writing to
 * the controller or by chaining to the old vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crt/crt.h"
#include "pc/bios/bios.h"
#include "pc/core/fault.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/vga.h"
#include "support/test_machine.h"

namespace {

using pc::FarPtr;

constexpr int64_t second = pc::ps_per_second;

TEST(TimerInterrupt, ThePowerOnTimerTicksTheBiosCount18Point2TimesASecond) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const uint32_t start = m.bios().tick_count();
    m.wait_until(10 * second);
    // 1193182 / 65536 ticks a second; the tenth second ends between tick 182 and 183.
    EXPECT_EQ(m.bios().tick_count() - start, 182u);
    // The time is absolute: this ends an hour after power-on, not an hour after the last wait.
    m.wait_until(3600 * second);
    EXPECT_EQ(m.bios().tick_count() - start, 65543u);  // 3600 * 18.2065
}

TEST(TimerInterrupt, TheTickCountRollsOverAtMidnightAndDosMovesToTheNextDay) {
    pc::MachineSettings settings;
    // One second before midnight on the last day of a year, so a single rollover must carry day,
    // month and year.
    settings.start_time = {1995, 12, 31, 23, 59, 59};
    test::TestMachine t({}, settings);
    pc::Machine& m = t.machine;
    EXPECT_EQ(pc::dos_get_date(m).day, 31);
    m.wait_until(2 * second);
    const pc::DosDate date = pc::dos_get_date(m);
    EXPECT_EQ(date.year, 1996);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(pc::dos_get_time(m).hour, 0);
}

TEST(Interrupts, AreHeldWhileDisabledAndDeliveredAtOnceWhenEnabled) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    std::vector<bool> flag_inside;
    // Fetched before the vector is replaced; fetched later, it would be the new handler, which
    // would then call itself.
    const FarPtr old = pc::dos_get_vector(m, 8);
    const FarPtr handler = m.program_routine("test.int08", [&] {
        flag_inside.push_back(m.interrupts_enabled());
        m.call_far_as_interrupt(old);  // the BIOS handler acknowledges the controller
    });
    pc::dos_set_vector(m, 8, handler);

    m.disable();
    m.wait_until(second);  // eighteen periods pass with the flag clear: one request is kept
    EXPECT_TRUE(flag_inside.empty());
    m.enable();
    // One entry proves that enable delivered the request before returning, and its value that the
    // handler runs with the flag clear.
    EXPECT_EQ(flag_inside, std::vector<bool>{false});
    EXPECT_TRUE(m.interrupts_enabled());

    m.wait_until(2 * second);
    // A tick comes every 54.9 ms: ticks 1 to 18 fall in the first second, merged into one call,
    // and 19 to 36 in the next.
    EXPECT_EQ(flag_inside.size(), 1u + 18u);
}

TEST(Interrupts, AnIrqStaysInServiceUntilItsEndOfInterrupt) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int calls = 0;
    // A handler that never acknowledges: the timer is heard once and never again.
    pc::dos_set_vector(m, 8, m.program_routine("test.deaf", [&] { ++calls; }));
    m.wait_until(second);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.pic().in_service(0), 0x01);
    m.outp(0x20, 0x20);  // non-specific end of interrupt
    // The extra 100 ms exceed one timer period, yet bring one call only, as the handler again
    // leaves the line in service.
    m.wait_until(second + second / 10);
    EXPECT_EQ(calls, 2);
}

TEST(Interrupts, IrqTwoArrivesAsIrqNineAtVector71h) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int calls = 0;
    pc::dos_set_vector(m, 0x71, m.program_routine("test.irq9", [&] {
        ++calls;
        // The request came through both controllers, so the slave at A0h and the master at 20h
        // each need an end of interrupt.
        m.outp(0xA0, 0x20);
        m.outp(0x20, 0x20);
    }));
    m.outp(0xA1, m.inp(0xA1) & ~0x02);  // open IRQ 9 on the slave
    m.raise_irq(2);
    m.enable();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.pic().in_service(0), 0);
    EXPECT_EQ(m.pic().in_service(1), 0);
}

TEST(Interrupts, ACallToAnAddressWithoutCodeStopsTheMachine) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::dos_set_vector(m, 8, FarPtr(0x1234, 0x5678));
    // Setting the vector is accepted; the fault comes when the first tick calls through it.
    EXPECT_THROW(m.wait_until(second), pc::MachineFault);
}

TEST(CodeRegistry, KeepsOneAddressPerNameAndNeverUsesOffsetZero) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const FarPtr a = m.program_routine("a", [] {});
    const FarPtr b = m.program_routine("b", [] {});
    EXPECT_NE(a, b);
    EXPECT_NE(a.offset(), 0);
    EXPECT_EQ(m.program_routine("a", [] {}), a);
    EXPECT_EQ(m.code().name_of(b), "b");
    EXPECT_EQ(pc::dos_get_vector(m, 8), pc::Bios::timer_handler_address);
}

TEST(Waiting, APollOfAnUnchangingPortLetsTimeRunToTheNextEvent) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // Nothing answers port 300h: a program polling it would hang a real PC;
    // here every second read lets time run to the next event (a timer tick or a retrace).
    m.inp(0x300);
    for (int i = 0; i < 10; ++i) {
        // Taken before the read, because the read itself moves the clock to this event.
        const int64_t next = std::min(m.pit().next_event_ps(), m.vga().next_event_ps());
        m.inp(0x300);
        EXPECT_EQ(m.now_ps(), next);
    }
}

}  // namespace

namespace {

TEST(Interrupts, AHandlerThatWaitsLetsTimeAndLaterEventsRun) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const FarPtr old = pc::dos_get_vector(m, 8);
    int64_t waited_until = 0;
    pc::dos_set_vector(m, 8, m.program_routine("test.slow", [&] {
        // Zero means no call has waited yet, so just the first one delays.
        if (waited_until == 0) {
            pc::crt_delay(m, 100);  // longer than a timer period
            waited_until = m.now_ps();
        }
        m.call_far_as_interrupt(old);
    }));
    m.wait_until(second);
    // The first tick comes at 54.9 ms and the delay adds 100, which makes about 154.9 ms.
    EXPECT_GT(waited_until, 154 * pc::ps_per_ms);
    EXPECT_EQ(m.now_ps(), second);
}

TEST(Interrupts, TheBiosMasksAnUnhookedLineAndAcknowledgesIt) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.outp(0x21, m.inp(0x21) & ~0x80);  // open IRQ 7 and hook nothing
    m.raise_irq(7);
    m.enable();
    EXPECT_EQ(m.pic().in_service(0), 0);
    EXPECT_EQ(m.pic().mask(0) & 0x80, 0x80);
    // The slave's lines start at IRQ 8, so IRQ 11 is its bit 3.
    m.outp(0xA1, m.inp(0xA1) & ~0x08);  // IRQ 11 likewise, on the slave
    m.raise_irq(11);
    m.enable();
    EXPECT_EQ(m.pic().in_service(0) | m.pic().in_service(1), 0);
    EXPECT_EQ(m.pic().mask(1) & 0x08, 0x08);
}

TEST(Interrupts, ACardOnIrqTwoReachesAHandlerOnVector0Ah) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int calls = 0;
    // This handler acknowledges the master alone, yet neither controller may be left with a line
    // in service.
    pc::dos_set_vector(m, 0x0A, m.program_routine("test.irq2", [&] {
        ++calls;
        m.outp(0x20, 0x20);
    }));
    m.raise_irq(2);
    m.enable();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.pic().in_service(0) | m.pic().in_service(1), 0);
}

}  // namespace
