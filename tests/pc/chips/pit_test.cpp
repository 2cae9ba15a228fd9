#include "pc/chips/pit.h"

#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/chips/system_control_port.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

int64_t clocks_ps(int64_t clocks) { return (clocks * second + pc::Pit::input_hz - 1) / pc::Pit::input_hz; }

struct RateCase {
    const char* name;
    std::vector<uint8_t> writes;  // control word, then the count bytes for port 40h
    uint32_t period;
    uint32_t ticks_in_ten_seconds;  // floor(10 * 1193182 / period)
};

TEST(Pit, ChannelZeroRaisesIrqZeroAtTheRateItsCountGives) {
    const RateCase cases[] = {
        {"70 Hz, low then high", {0x36, 0x95, 0x42}, 17045, 700},
        {"count 0 is 65536", {0x36, 0x00, 0x00}, 65536, 182},
        {"rate generator", {0x34, 0xE8, 0x03}, 1000, 11931},
        {"low byte only", {0x16, 0xC8}, 200, 59659},
        {"high byte only", {0x26, 0x10}, 4096, 2913},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine t;
        pc::Machine& m = t.machine;
        m.outp(0x43, c.writes[0]);
        for (size_t i = 1; i < c.writes.size(); ++i) m.outp(0x40, c.writes[i]);
        EXPECT_EQ(m.pit().period(0), c.period);
        const uint32_t start = m.bios().tick_count();
        m.wait_until(10 * second);
        EXPECT_EQ(m.bios().tick_count() - start, c.ticks_in_ten_seconds);
    }
}

TEST(Pit, AControlWordStopsTheTickUntilTheWholeCountIsWritten) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.outp(0x43, 0x36);
    m.outp(0x40, 0x95);  // the low byte alone loads nothing
    const uint32_t start = m.bios().tick_count();
    m.wait_until(second);
    EXPECT_EQ(m.bios().tick_count(), start);
    m.outp(0x40, 0x42);
    m.wait_until(2 * second);
    EXPECT_EQ(m.bios().tick_count() - start, 70u);
}

TEST(Pit, AModeZeroCountInterruptsOnce) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.outp(0x43, 0x30);
    m.outp(0x40, 0x00);
    m.outp(0x40, 0x10);  // 4096 clocks
    EXPECT_FALSE(m.pit().output(0, m.now_ps()));
    const uint32_t start = m.bios().tick_count();
    m.wait_until(second);
    EXPECT_EQ(m.bios().tick_count() - start, 1u);
    EXPECT_TRUE(m.pit().output(0, m.now_ps()));
}

TEST(Pit, ALatchedCountReadsBackLowThenHighAndHoldsUntilRead) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.outp(0x43, 0x34);  // mode 2 counts down by one
    m.outp(0x40, 0xE8);
    m.outp(0x40, 0x03);  // 1000
    const int64_t loaded = m.now_ps();
    m.wait_until(loaded + clocks_ps(250));
    m.outp(0x43, 0x00);  // latch channel 0
    m.wait_until(loaded + clocks_ps(600));
    EXPECT_EQ(m.inp(0x40) | m.inp(0x40) << 8, 750);
    EXPECT_EQ(m.inp(0x40) | m.inp(0x40) << 8, 400);  // not latched: the running count
}

// A tone as the error beep programs it: 0xB6, then the
// divisor low and high to port 42h, then bits 0 and 1 of port 61h.
void start_tone(pc::Machine& m, uint16_t divisor) {
    m.outp(0x43, 0xB6);
    m.outp(0x42, static_cast<uint8_t>(divisor));
    m.outp(0x42, static_cast<uint8_t>(divisor >> 8));
    m.outp(0x61, m.inp(0x61) | 0x03);
}

TEST(Pit, ChannelTwoGivesASquareWaveWhileItsGateIsOpen) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const pc::Pit& pit = m.pit();
    EXPECT_TRUE(pit.output(2, m.now_ps()));
    EXPECT_EQ(pit.next_output_change_ps(2, m.now_ps()), pc::never_ps);  // gate closed at power-on

    start_tone(m, 1193181 / 300);  // 3977 clocks: high for 1989, low for 1988
    EXPECT_TRUE(m.system_control_port().gate());
    EXPECT_TRUE(m.system_control_port().speaker_enabled());
    const int64_t start = m.now_ps();
    EXPECT_EQ(pit.next_output_change_ps(2, start), start + clocks_ps(1989));
    EXPECT_EQ(pit.next_output_change_ps(2, start + clocks_ps(1989)), start + clocks_ps(3977));
    int rising = 0;
    for (int64_t at = start; at < start + second;) {
        const int64_t next = pit.next_output_change_ps(2, at);
        if (pit.output(2, next)) ++rising;
        at = next;
    }
    EXPECT_EQ(rising, 300);  // 1193182 / 3977 = 300.02

    // Closing the gate holds the output high; opening it starts the period afresh.
    m.outp(0x61, 0x02);
    EXPECT_FALSE(m.system_control_port().gate());
    m.wait_until(m.now_ps() + second / 100);
    EXPECT_TRUE(pit.output(2, m.now_ps()));
    EXPECT_EQ(pit.next_output_change_ps(2, m.now_ps()), pc::never_ps);
    m.outp(0x61, 0x03);
    EXPECT_EQ(pit.next_output_change_ps(2, m.now_ps()), m.now_ps() + clocks_ps(1989));
}

TEST(Pit, PollingPortBFollowsTheToneAndTheRefreshToggle) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    start_tone(m, 1193);  // about 1 kHz
    // Reading port 61h over and over lets time run to its next change, so a
    // poll for bit 5 sees every edge of the tone.
    int edges = 0;
    int refresh_toggles = 0;
    uint8_t last = m.inp(0x61);
    EXPECT_EQ(last & 0x0F, 0x03);
    while (m.now_ps() < 10 * pc::ps_per_ms) {
        const uint8_t now = m.inp(0x61);
        if ((now ^ last) & 0x20) ++edges;
        if ((now ^ last) & 0x10) ++refresh_toggles;
        last = now;
    }
    EXPECT_EQ(edges, 20);                  // ten periods of 1193 clocks in 10 ms
    EXPECT_NEAR(refresh_toggles, 663, 1);  // one every 18 clocks, 15.09 us
}

}  // namespace
