/*
 * Checks the path of a key from its name or a scripted time, through the keyboard's buffer, to the
 * BIOS peek and read calls. Reading an empty buffer lets emulated time run until a key arrives, so
 * the tests with timed keys script them first and then check the clock as well as the key.
 */
#include "pc/chips/keyboard.h"

#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

TEST(KeyNames, GiveBiosKeyWords) {
    // The high byte is the scan code and the low byte the character: 0x1E61 is scan code 1Eh with
    // "a" (61h). Keys without a character have a low byte of 0, and "Z" gives the lower-case 7Ah
    // because case in a name is ignored.
    const struct {
        const char* name;
        uint16_t word;
    } cases[] = {
        {"space", 0x3920}, {"esc", 0x011B}, {"Escape", 0x011B}, {"enter", 0x1C0D}, {"a", 0x1E61},  {"Z", 0x2C7A},
        {"1", 0x0231},     {"0", 0x0B30},   {"up", 0x4800},     {"left", 0x4B00},  {"f1", 0x3B00}, {"F10", 0x4400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::key_word_for_name(c.name), c.word) << c.name;
    }
    EXPECT_FALSE(pc::key_word_for_name("f11"));
    EXPECT_FALSE(pc::key_word_for_name("ctrl"));
    EXPECT_FALSE(pc::key_word_for_name(""));
}

TEST(BiosKeyboard, PeekLeavesTheKeyAndReadTakesItInOrder) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    EXPECT_FALSE(pc::bios_peek_key(m));
    m.keyboard().press(0x1E61);
    m.keyboard().press(0x3920);
    EXPECT_EQ(pc::bios_peek_key(m), 0x1E61);
    EXPECT_EQ(pc::bios_peek_key(m), 0x1E61);
    EXPECT_EQ(pc::bios_read_key(m), 0x1E61);
    EXPECT_EQ(pc::bios_read_key(m), 0x3920);
    EXPECT_FALSE(pc::bios_peek_key(m));
}

TEST(BiosKeyboard, HoldsFifteenKeysAndDropsTheRest) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // Keys 0x1000 to 0x100E fill the buffer; 0x100F and 0x1010 find it full, so the newest keys
    // are lost and the oldest kept.
    for (uint16_t i = 0; i < 17; ++i) m.keyboard().press(static_cast<uint16_t>(0x1000 + i));
    EXPECT_EQ(m.keyboard().dropped_keys(), 2);
    for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(pc::bios_read_key(m), 0x1000 + i);
    EXPECT_FALSE(pc::bios_peek_key(m));
}

TEST(BiosKeyboard, AScriptedKeyArrivesAtItsTimeAndAWaitEndsThere) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.keyboard().type_at(2 * second + second / 2, pc::key_words::space);
    EXPECT_EQ(pc::bios_read_key(m), pc::key_words::space);
    // The wait ends at the first safe point after the key: the next timer tick at the latest.
    EXPECT_GE(m.now_ps(), 2 * second + second / 2);
    // A tick of 65536 clocks at 1193182 Hz lasts 54.93 ms, so the bound allows one tick and no
    // second.
    EXPECT_LT(m.now_ps(), 2 * second + second / 2 + 55 * pc::ps_per_ms);
}

TEST(BiosKeyboard, APeekInALoopLetsTimeRunUntilTheKeyComes) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.keyboard().type_at(3 * second, pc::key_words::enter);
    int polls = 0;
    while (!pc::bios_peek_key(m)) ++polls;
    EXPECT_GE(m.now_ps(), 3 * second);
    // Three seconds hold about 55 ticks and, at 70 Hz, 210 retraces: some 265 events, under the
    // limit.
    EXPECT_LT(polls, 300);  // one event a poll (a timer tick or a retrace), not a spin
}

TEST(BiosKeyboard, WithNoKeysToComeEscapeIsTypedAfterTheIdleTime) {
    pc::MachineSettings settings;
    settings.idle_escape_ps = 10 * second;
    test::TestMachine t({}, settings);
    pc::Machine& m = t.machine;
    m.keyboard().type_at(second, pc::key_words::space);
    EXPECT_EQ(pc::bios_read_key(m), pc::key_words::space);
    // Taken after the first key, so the second spent waiting for it does not count towards the ten
    // idle seconds.
    const int64_t waited_from = m.now_ps();
    EXPECT_EQ(pc::bios_read_key(m), pc::key_words::escape);
    EXPECT_GE(m.now_ps() - waited_from, 10 * second);
    EXPECT_LT(m.now_ps() - waited_from, 10 * second + 55 * pc::ps_per_ms);
}

}  // namespace
