/*
 * Drives the console through its printf, clear-screen and scan calls and compares what reaches the
 * screen rows, the CRTC cursor and the host's output. Printed text goes to standard output in
 * either video mode but to the screen only in text mode, while echoed input stays on the screen.
 * Keys are scripted before the blocking scan, which lets emulated time run on to them.
 */
#include <gtest/gtest.h>

#include <string>

#include "crt/crt.h"
#include "pc/chips/keyboard.h"
#include "pc/core/bios_data_area.h"
#include "pc/dos/console.h"
#include "pc/services.h"
#include "pc/vga/vga.h"
#include "support/test_machine.h"
#include "support/text_screen_probe.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

using test::screen_row;

// The location counts character cells, not bytes: row 1, column 8 reads as 80 + 8 = 88.
uint16_t crtc_cursor(pc::Machine& m) { return m.vga().crtc().cursor_location(); }

TEST(TextScreen, TheConsoleWritesOntoTheScreenAndMovesTheCursor) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::crt_printf(m, "ab\rX\nsecond\tT\b\bZ");
    EXPECT_EQ(screen_row(m, 0), "Xb");
    EXPECT_EQ(screen_row(m, 1), "second ZT");  // the tab went to column 8, Z over its blank at 7
    EXPECT_EQ(crtc_cursor(m), 80 + 8);
    EXPECT_EQ(m.memory().read8(pc::bios_data_area::at(pc::bios_data_area::cursor_positions)), 8);  // the column
    EXPECT_EQ(t.host.output, "ab\rX\nsecond\tT\b\bZ");  // standard output keeps its copy
}

TEST(TextScreen, TheBottomLineScrollsUpAndClearingHomesTheCursor) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    for (int i = 0; i < 30; ++i) pc::crt_printf(m, "line %d\n", i);
    EXPECT_EQ(screen_row(m, 0), "line 6");
    EXPECT_EQ(screen_row(m, 23), "line 29");
    EXPECT_EQ(screen_row(m, 24), "");
    EXPECT_EQ(crtc_cursor(m), 24 * 80);
    pc::crt_clrscr(m);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(screen_row(m, row), "");
    EXPECT_EQ(m.memory().read8(pc::FarPtr(0xB800, 1)), 0x07);
    EXPECT_EQ(crtc_cursor(m), 0);
    pc::crt_printf(m, "home");
    EXPECT_EQ(screen_row(m, 0), "home");
}

TEST(TextScreen, OnlyTextModeHasTheConsoleOnScreen) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // The mode must change before printing: in 13h segment A000 holds pixels, and a byte still 0
    // there shows that no glyph was drawn.
    pc::bios_set_video_mode(m, 0x13);
    pc::crt_printf(m, "unseen");
    EXPECT_EQ(m.memory().read8(pc::FarPtr(0xA000, 0)), 0);
    pc::bios_set_video_mode(m, 0x03);
    pc::crt_printf(m, "seen");
    EXPECT_EQ(screen_row(m, 0), "seen");
    EXPECT_EQ(t.host.output, "unseenseen");
}

TEST(ConsoleInput, ALineTypedOnTheKeyboardIsEchoedEditedAndRead) {
    test::TestMachine t;
    t.host.input_waits_for_keyboard = true;
    pc::Machine& m = t.machine;
    pc::crt_printf(m, ">");
    // Backspace removes the "1", and the one at two seconds removes the "b", so the scan parses
    // just "3". It cannot return before Enter arrives, hence the time check below.
    for (uint16_t key : {uint16_t{0x0231}, pc::key_words::backspace, uint16_t{0x0433}, uint16_t{0x3062}}) {
        m.keyboard().type_at(second, key);  // "1", Backspace, "3", "b"
    }
    m.keyboard().type_at(2 * second, pc::key_words::backspace);
    m.keyboard().type_at(2 * second, pc::key_words::enter);
    int16_t value = 0;
    EXPECT_EQ(pc::crt_scan_int(m, &value), 1);
    EXPECT_EQ(value, 3);
    EXPECT_GE(m.now_ps(), 2 * second);
    EXPECT_EQ(screen_row(m, 0), ">3");
    EXPECT_EQ(crtc_cursor(m), 80);  // Enter: a new line
    EXPECT_EQ(t.host.output, ">");  // the echo is the screen's, not standard output's
}

TEST(ConsoleInput, BytesFromTheHostComeFirstAndAreEchoedOnTheScreen) {
    // No key is scripted here, so the line can only come from the host's input.
    test::TestMachine t("42\n");
    pc::Machine& m = t.machine;
    int16_t value = 0;
    EXPECT_EQ(pc::crt_scan_int(m, &value), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(screen_row(m, 0), "42");
}

}  // namespace
