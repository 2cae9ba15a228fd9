#include "driver/entry_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/entry.h"
#include "pc/bios/video_bios.h"
#include "pc/chips/keyboard.h"
#include "pc/dos/dos.h"
#include "pc/vga/vga.h"
#include "soundkit/sound_kit.h"
#include "support/data_files.h"
#include "support/headless_settings.h"
#include "support/korvax_object.h"
#include "support/korvax_pictures.h"
#include "support/pcx_fixture.h"
#include "support/sound_files.h"
#include "support/test_machine.h"
#include "support/text_screen_probe.h"
#include "support/vga_probe.h"

namespace {

constexpr int64_t ms = pc::ps_per_ms;
constexpr int64_t second = pc::ps_per_second;

using test::headless_settings;

// Whether the VGA would now show the picture of `colour` in mode 13h, judged at a grid of pixels.
template <typename Colour>
bool showing(pc::Machine& m, Colour colour) {
    const pc::Frame frame = m.vga().picture();
    if (frame.width != 320 || frame.height != 200) return false;
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 320; x += 7) {
            const auto dac = test::small_picture_dac(colour(x, y));
            const test::Rgb want{test::host_level(dac[0]), test::host_level(dac[1]), test::host_level(dac[2])};
            if (test::pixel(frame, x, y) != want) return false;
        }
    }
    return true;
}

// The opening picture slides in, stands for three seconds, fades away; the
// end picture wipes in after the show and stays until Escape; then text mode.
TEST(EntryPictures, TheOpeningAndTheEndPictureComeAndGoInTheirOrder) {
    test::TestMachine t("0\n", headless_settings());
    test::put_data_files(t.dir);
    pc::Machine& m = t.machine;
    struct Probe {
        int64_t at_ps;
        const char* what;
        bool opening = false;
        bool end = false;
        uint8_t mode = 0;
    };
    // Slide: 201 retraces (2.87 s); then 3 s by the DOS clock; fade: 128 retraces
    // (1.83 s); the show, cut short by a key in its own fade-in (2.2 s); the end
    // picture's column wipe: 161 retraces (2.30 s).
    std::vector<Probe> probes{
        {1400 * ms, "the opening picture half way in"},     {2900 * ms, "the opening picture in"},
        {5800 * ms, "the opening picture standing"},        {6800 * ms, "the opening picture fading away"},
        {11200 * ms, "the end picture half way in"},        {12300 * ms, "the end picture in"},
        {14200 * ms, "the end picture waiting for Escape"},
    };
    for (Probe& p : probes) {
        m.at(p.at_ps, [&m, &p] {
            p.opening = showing(m, test::opening_picture_colour);
            p.end = showing(m, test::end_picture_colour);
            p.mode = m.video_bios().mode();
        });
    }
    m.keyboard().type_at(8000 * ms, 0x1E61);  // 'a': it ends the show, and the final loop passes over it
    m.keyboard().type_at(14700 * ms, pc::key_words::escape);
    EXPECT_EQ(korvax::korvax_main(m), 0);

    const struct {
        bool opening;
        bool end;
        uint8_t mode;
    } expected[] = {{false, false, 0x13}, {true, false, 0x13}, {true, false, 0x13}, {false, false, 0x13},
                    {false, false, 0x13}, {false, true, 0x13}, {false, true, 0x13}};
    for (size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(probes[i].what);
        EXPECT_EQ(probes[i].opening, expected[i].opening);
        EXPECT_EQ(probes[i].end, expected[i].end);
        EXPECT_EQ(probes[i].mode, expected[i].mode);
    }
    // The vertical blinds take the end picture away at once, then text mode for the end text.
    EXPECT_EQ(m.video_bios().mode(), 0x03);
    EXPECT_LT(m.now_ps(), 14800 * ms);
    EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
}

// A picture that cannot be used: the reporter's text on the text screen after
// its beep, the sound stopped (as far as it runs), every picture constructed
// destroyed, SOUND.CFG left (in the run's layer), and status 1.
TEST(EntryPictures, APictureFailureIsReportedAndEndsTheRunWithStatus1) {
    const std::string opening_error = "An error occured opening a file... error occured in object constructor";
    const std::string format_error = "A file format error has occured... error occured in object constructor";
    std::vector<uint8_t> no_marker = test::small_picture_file(test::opening_picture_colour);
    no_marker[no_marker.size() - 769] = 0x0B;
    const struct {
        const char* what;
        bool end_picture;
        std::vector<uint8_t> opening_picture;  // empty: no file
        std::string shown;
    } cases[] = {
        {"no end picture", false, test::small_picture_file(test::opening_picture_colour), opening_error},
        {"no opening picture", true, {}, opening_error},
        {"an opening picture with no palette marker", true, no_marker, format_error},
        {"an opening picture cut short", true, std::vector<uint8_t>(no_marker.begin(), no_marker.begin() + 600),
         format_error},
    };
    uint32_t blocks_before_pictures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestMachine t("0\n", headless_settings());
        test::put_korvax_object(t.dir);
        test::write_sound_files(t.dir);
        if (c.end_picture) t.dir.write("KORVAX.004", test::small_picture_file(test::end_picture_colour));
        if (!c.opening_picture.empty()) t.dir.write("KORVAX.002", c.opening_picture);
        pc::Machine& m = t.machine;
        const pc::FarPtr timer_vector = pc::dos_get_vector(m, 8);
        m.set_io_trace(true);

        EXPECT_EQ(korvax::korvax_main(m), 1);
        EXPECT_EQ(m.video_bios().mode(), 0x03);
        EXPECT_EQ(test::screen_row(m, 0), c.shown);
        EXPECT_EQ(test::screen_row(m, 1), "");
        EXPECT_TRUE(t.host.output.ends_with(c.shown));
        EXPECT_EQ(m.dos().written_file("SOUND.CFG").value_or(std::vector<uint8_t>{}).size(), 8u);
        // The sound stopped in order: the timer service given back, the kit shut down.
        EXPECT_EQ(pc::dos_get_vector(m, 8), timer_vector);
        EXPECT_EQ(m.pit().period(0), 65536u);
        EXPECT_EQ(soundkit::sound_kit_memory_type(m), 0);
        // Nothing held: the end picture's pixels, where it was loaded, are given back.
        if (&c == &cases[0]) blocks_before_pictures = m.far_heap().blocks_in_use();
        EXPECT_EQ(m.far_heap().blocks_in_use(), blocks_before_pictures);

        // The reporter's beep (its tones are the reporter's own test's): the gate opened, then
        // closed as the last thing, and the beep's 200 + 150 ms the only time the run took.
        std::vector<uint16_t> gate;
        for (const pc::IoAccess& a : m.io_trace()) {
            if (a.direction == pc::IoDirection::write && a.port == 0x61) gate.push_back(a.value & 3);
        }
        ASSERT_FALSE(gate.empty());
        EXPECT_EQ(gate.front(), 3);
        EXPECT_EQ(gate.back(), 0);
        EXPECT_EQ(m.now_ps(), (200 + 150) * ms);
    }
}

TEST(EntryPictures, TheDosClockWaitLastsItsSecondsAcrossMidnightToo) {
    const struct { int hour, minute, second; } starts[] = {{20, 0, 0}, {23, 59, 58}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.hour);
        test::TestMachine t;
        pc::Machine& m = t.machine;
        ASSERT_TRUE(pc::dos_set_time(m, pc::DosTime{s.hour, s.minute, s.second, 0}));
        const int64_t start = m.now_ps();
        korvax::wait_by_dos_clock(m, 3);
        // The DOS clock moves with the BIOS tick, 18.2 times a second.
        EXPECT_NEAR(static_cast<double>(m.now_ps() - start) / second, 3.0, 0.056);
    }
}

}  // namespace
