/*
 * Reads and sets the clock as a program does, by writing an index to port 70h and moving data
 * through port 71h, while emulated time is stepped to chosen instants. The power-on time is fixed
 * in the settings before the machine is built, so expected registers follow from it plus the time
 * waited. Register B decides how the same time is encoded and whether it advances.
 */
#include "pc/chips/rtc.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

uint8_t cmos(pc::Machine& m, uint8_t index) {
    m.outp(0x70, index);
    return m.inp(0x71);
}

void set_cmos(pc::Machine& m, uint8_t index, uint8_t value) {
    m.outp(0x70, index);
    m.outp(0x71, value);
}

pc::MachineSettings starting(pc::CivilTime time) {
    pc::MachineSettings s;
    s.start_time = time;
    return s;
}

std::vector<uint8_t> clock_registers(pc::Machine& m) {
    std::vector<uint8_t> out;
    // The order here fixes the order of the expected vectors; the century sits apart from the
    // rest, at index 32h.
    for (uint8_t index : {0x00, 0x02, 0x04, 0x06, 0x07, 0x08, 0x09, 0x32}) out.push_back(cmos(m, index));
    return out;
}

TEST(Rtc, ReadsThePowerOnTimeInBcdAndRunsWithEmulatedTime) {
    test::TestMachine t({}, starting({1999, 12, 31, 23, 58, 58}));
    pc::Machine& m = t.machine;
    // seconds, minutes, hours, day of week (Friday is 6), day, month, year, century
    EXPECT_EQ(clock_registers(m), (std::vector<uint8_t>{0x58, 0x58, 0x23, 0x06, 0x31, 0x12, 0x99, 0x19}));
    EXPECT_EQ(cmos(m, 0x0B), 0x02);  // BCD, 24-hour
    // 23:58:58 plus 61.5 s is 23:59:59, the half second being cut off; half a second later every
    // field but the century's neighbours in BCD form has to carry at once.
    m.wait_until(61 * second + second / 2);
    EXPECT_EQ(clock_registers(m), (std::vector<uint8_t>{0x59, 0x59, 0x23, 0x06, 0x31, 0x12, 0x99, 0x19}));
    m.wait_until(62 * second);
    EXPECT_EQ(clock_registers(m), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x07, 0x01, 0x01, 0x00, 0x20}));

    test::TestMachine leap({}, starting({2000, 2, 28, 23, 59, 59}));
    // 2000 is divisible by 400 and so a leap year: the day after 28 February is the 29th, not 1
    // March.
    leap.machine.wait_until(second);
    EXPECT_EQ(cmos(leap.machine, 0x07), 0x29);
    EXPECT_EQ(cmos(leap.machine, 0x08), 0x02);
}

TEST(Rtc, SetsUpdateInProgressForTheLast244MicrosecondsOfEachSecond) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.wait_until(second - 245 * pc::ps_per_us);
    EXPECT_EQ(cmos(m, 0x0A), 0x26);
    // Update in progress is bit 7 of register A: 0x26 becomes 0xA6. The two waits stand one
    // microsecond either side of the edge.
    m.wait_until(second - 243 * pc::ps_per_us);
    EXPECT_EQ(cmos(m, 0x0A), 0xA6);
    m.wait_until(second);
    EXPECT_EQ(cmos(m, 0x0A), 0x26);
}

TEST(Rtc, AProgramPollingTheSecondsSeesThemChangeOnTheSecond) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.wait_until(second / 3);
    // The index stays selected between reads, so the loop needs only port 71h. Its reads also let
    // time run, or it would never end.
    m.outp(0x70, 0x00);
    const uint8_t first = m.inp(0x71);
    while (m.inp(0x71) == first) {
    }
    EXPECT_EQ(m.now_ps(), second);
}

TEST(Rtc, RegisterBSwitchesToBinaryAndTwelveHours) {
    test::TestMachine t({}, starting({1995, 9, 1, 20, 5, 9}));
    pc::Machine& m = t.machine;
    set_cmos(m, 0x0B, 0x00);         // BCD, 12-hour
    // In 12-hour form bit 7 marks the afternoon: 20 hours is 8, and 0x08 with 0x80 gives 0x88.
    EXPECT_EQ(cmos(m, 0x04), 0x88);  // 8 PM
    set_cmos(m, 0x0B, 0x06);         // binary, 24-hour
    EXPECT_EQ(cmos(m, 0x04), 20);
    EXPECT_EQ(cmos(m, 0x00), 9);
    EXPECT_EQ(cmos(m, 0x09), 95);
}

TEST(Rtc, AProgramCanSetTheClockWhileItsUpdatesAreHeld) {
    test::TestMachine t({}, starting({1995, 9, 1, 20, 0, 0}));
    pc::Machine& m = t.machine;
    set_cmos(m, 0x0B, 0x82);  // SET: updates stop
    set_cmos(m, 0x04, 0x07);
    set_cmos(m, 0x02, 0x30);
    set_cmos(m, 0x07, 0x31);  // 31 September does not exist: not taken
    set_cmos(m, 0x09, 0x96);
    m.wait_until(5 * second);
    // The five seconds waited leave no trace, and the day is still 1 because the refused write
    // changed nothing.
    EXPECT_EQ(m.rtc().now(), (pc::CivilTime{1996, 9, 1, 7, 30, 0}));
    set_cmos(m, 0x0B, 0x02);
    m.wait_until(7 * second);
    // Counting resumes when SET is cleared at five seconds, so only two seconds have been added by
    // the seventh.
    EXPECT_EQ(m.rtc().now(), (pc::CivilTime{1996, 9, 1, 7, 30, 2}));
}

TEST(Rtc, KeepsItsCmosBytesWhateverTheNmiBit) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    set_cmos(m, 0x8E, 0x5A);  // index 0Eh with NMI masked
    EXPECT_EQ(cmos(m, 0x0E), 0x5A);
    EXPECT_EQ(cmos(m, 0x0D), 0x80);  // the battery is good
    set_cmos(m, 0x0D, 0x00);
    EXPECT_EQ(cmos(m, 0x0D), 0x80);
}

}  // namespace
