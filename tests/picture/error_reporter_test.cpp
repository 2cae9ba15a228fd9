/*
 * Runs korvax::report_error on an emulated PC and checks its message, the screen it lands on and
 * the beep that comes first. The call takes 350 ms of machine time, so the state in the middle of
 * it is sampled by callbacks queued with Machine::at beforehand. Afterwards the tests read the
 * host output, the text screen, the BIOS data area and the port trace.
 */
#include "picture/error_reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "crt/crt.h"
#include "pc/bios/video_bios.h"
#include "picture/palette.h"
#include "support/test_machine.h"
#include "support/text_screen_probe.h"

namespace {

constexpr int64_t ms = pc::ps_per_ms;

TEST(ReportError, WritesTheCodesTextTheJoiningTextAndTheContext) {
    // Codes 1 to 8 have a text of their own; 0, 9 and 255 have none, so the line starts with the
    // joining text and its leading space. The last context holds percent signs, which must come
    // out unchanged rather than act as a format.
    const struct {
        uint8_t code;
        const char* context;
        const char* shown;
    } cases[] = {
        {1, "object constructor", "An error occured allocating memory... error occured in object constructor"},
        {2, "x", "An error occured reading a file... error occured in x"},
        {3, "x", "An error occured writing a file... error occured in x"},
        {4, "x", "An error occured creating a file... error occured in x"},
        {5, "object constructor", "An error occured opening a file... error occured in object constructor"},
        {6, "pcx1.load()", "A file format error has occured... error occured in pcx1.load()"},
        {7, "x", "An error has occured in a subroutine... error occured in x"},
        {8, "x", "An unknown error has occured... error occured in x"},
        {0, "pcx1.load()", " error occured in pcx1.load()"},
        {9, "pcx1.load()", " error occured in pcx1.load()"},
        {255, "100% %s %d", " error occured in 100% %s %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new machine for each case keeps earlier messages out of host.output.
        test::TestMachine t;
        korvax::report_error(t.machine, c.code, c.context);
        EXPECT_EQ(t.host.output, c.shown);
    }
}

TEST(ReportError, SetsTextModeBeforeTheBeepAndWritesOnTheClearedScreen) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::crt_puts(m, "left from before\n");
    korvax::vga13_set_mode(m);
    // The start value differs from 03h, so the check also fails if the callback never runs.
    int mode_during_beep = -1;
    m.at(1 * ms, [&] { mode_during_beep = m.video_bios().mode(); });
    korvax::report_error(m, 5, "object constructor");
    EXPECT_EQ(mode_during_beep, 0x03);
    EXPECT_EQ(test::screen_row(m, 0), "An error occured opening a file... error occured in object constructor");
    EXPECT_EQ(test::screen_row(m, 1), "");
    // The message is 34 + 18 + 18 = 70 characters in columns 0 to 69, so it fits one 80-column
    // row.
    EXPECT_EQ(m.memory().read8(pc::bios_data_area::at(pc::bios_data_area::cursor_positions)),
              70);  // the cursor's column: after the last character
}

TEST(ReportError, BeepsTwoTonesOnTheSpeakerBeforeAnyText) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    // The speaker's accesses only: the BIOS tick goes on meanwhile.
    auto speaker_accesses = [&m] {
        std::vector<pc::IoAccess> accesses;
        for (const pc::IoAccess& a : m.io_trace()) {
            if (a.port == 0x42 || a.port == 0x43 || a.port == 0x61) accesses.push_back(a);
        }
        return accesses;
    };
    struct Probe {
        size_t port_accesses;
        uint32_t channel2_period;
        std::string text;
    };
    std::vector<Probe> probes;
    // The times lie on both sides of the tone change at 200 ms and just before the end at 350 ms.
    // They must be queued before report_error, which moves the clock past them.
    for (int64_t at_ms : {199, 201, 349}) {
        m.at(at_ms * ms, [&] { probes.push_back({speaker_accesses().size(), m.pit().period(2), t.host.output}); });
    }
    m.set_io_trace(true);
    korvax::report_error(m, 6, "pcx1.load()");
    EXPECT_EQ(m.now_ps(), (200 + 150) * ms);

    using D = pc::IoDirection;
    auto write = [](uint16_t port, uint16_t value) { return pc::IoAccess{port, 8, D::write, value, true}; };
    auto read = [](uint16_t port, uint16_t value) { return pc::IoAccess{port, 8, D::read, value, true}; };
    // 1193181 / 300 = 3977 (0x0F89), 1193181 / 250 = 4772 (0x12A4). Port 61h reads back
    // its gate bits with channel 2's output in bit 5 and the refresh toggle in bit 4.
    const std::vector<pc::IoAccess> expected{
        write(0x43, 0xB6), write(0x42, 0x89), write(0x42, 0x0F), read(0x61, 0x20),
        write(0x61, 0x23), write(0x43, 0xB6), write(0x42, 0xA4), write(0x42, 0x12),
        read(0x61, 0x33),  write(0x61, 0x33), read(0x61, 0x03),  write(0x61, 0x00),
    };
    // Each tone takes five accesses: the timer command, the divisor's low and high bytes, then
    // port 61h read and written back with bits 0 and 1 set (20h becomes 23h). The last two clear
    // those bits.
    EXPECT_EQ(speaker_accesses(), expected);

    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].port_accesses, 5u);  // the first tone sounds until 200 ms
    EXPECT_EQ(probes[0].channel2_period, 1193181u / 300);
    EXPECT_EQ(probes[1].port_accesses, 10u);  // then the second until 350 ms
    EXPECT_EQ(probes[1].channel2_period, 1193181u / 250);
    EXPECT_EQ(probes[2].port_accesses, 10u);  // silence at 350 ms, the last two accesses
    for (const Probe& p : probes) EXPECT_EQ(p.text, "");
    EXPECT_EQ(t.host.output, "A file format error has occured... error occured in pcx1.load()");
}

}  // namespace
