/*
 * Runs whole headless sessions inside the test process and checks the pictures and logs they leave
 * behind. run_quietly parses the options, feeds the typed input and returns the exit status; the
 * tests then read the files back from a temporary folder. Emulated time makes the moments exact,
 * so frames can be counted and two runs compared byte for byte. Smaller tests call the log line,
 * the frame files, the option parser and the 4:3 scaling directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/options.h"
#include "host/base/picture_shape.h"
#include "host/capture/frame_capture.h"
#include "host/capture/frame_files.h"
#include "host/headless/headless.h"
#include "pc/bios/rom_fonts.h"
#include "support/data_files.h"
#include "support/png_read.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

// The input text takes the place of the keyboard lines, such as the 0 that picks no sound card in
// the setup dialog. Both output streams go to /dev/null.
int run_quietly(const std::vector<std::string>& arguments, const std::string& input) {
    const auto parsed = host::parse_options(arguments);
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    // fmemopen wants a buffer it may write to, so the constant input is copied.
    std::string in_text = input;
    std::FILE* in = fmemopen(in_text.data(), in_text.size(), "r");
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The same choice of program that the options ask for: the test picture needs no data files,
    // the main program does.
    const pc::Program program =
        parsed.options.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
    const int status = host::run_headless(parsed.options, program, in, sink, sink);
    std::fclose(in);
    std::fclose(sink);
    return status;
}

// Reads in binary, since PNG files go through here too. A file that is not there gives an empty
// string, so a comparison of two files needs its own check that they are not empty.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using test::Picture;
using test::read_png;

TEST(HeadlessCapture, AScreenshotOfTextModeShowsTheTextInTheFont) {
    test::TempDir dir;
    test::put_data_files(dir);
    const auto shot = dir.path() / "end.png";
    // Escape is pressed at 1 s and the picture asked for at 30 s, when the end text is on the
    // screen.
    ASSERT_EQ(run_quietly({"--headless", "--dir", dir.path().string(), "--keys", "1:esc", "--screenshot",
                           "30:" + shot.string()},
                          "0\n"),
              0);
    const Picture p = read_png(shot);
    // 80 cells of 9 pixels by 25 of 16. The offsets below are computed for this size, so another
    // one stops the test.
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    // The first line of the end text, cell by cell: grey where the glyph has a pixel, black elsewhere.
    const std::string line = "This has been another fine release from Veltrane '95!";
    for (size_t c = 0; c < line.size(); ++c) {
        const auto code = static_cast<unsigned char>(line[c]);
        for (int row = 0; row < 16; ++row) {
            // The font has 16 bytes for each character, one for each row, with the leftmost pixel
            // in the highest bit.
            const uint8_t bits = pc::rom_fonts::font_8x16[code * 16 + row];
            for (int col = 0; col < 8; ++col) {
                // Cells are 9 pixels wide though the glyph has 8. Character 2, row 3, column 4 is
                // at (3 * 720 + 18 + 4) * 3 = 6546, the red byte of that pixel.
                const size_t at = (static_cast<size_t>(row) * 720 + c * 9 + static_cast<size_t>(col)) * 3;
                const uint8_t want = ((bits >> (7 - col)) & 1) != 0 ? 170 : 0;
                ASSERT_EQ(p.rgb[at], want) << "character " << c << " row " << row << " column " << col;
            }
        }
    }
}

TEST(HeadlessCapture, TheFrameLogIsTheSameOnEveryRunAndHoldsEveryRetrace) {
    test::TempDir dir;
    test::put_data_files(dir);
    const auto log = [&](const char* name) {
        const auto path = dir.path() / name;
        // The time limit ends the run before the program does, and 3 is the status for that.
        EXPECT_EQ(run_quietly({"--headless", "--dir", dir.path().string(), "--time-limit", "0.2", "--frame-log",
                               path.string(), "--frames", (dir.path() / "frames").string()},
                              "0\n"),
                  3);
        return slurp(path);
    };
    const std::string first = log("first.log");
    EXPECT_EQ(first, log("second.log"));
    std::istringstream lines(first);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        unsigned long long number = 0;
        int width = 0, height = 0;
        char hash[17] = {};
        // The starred field skips the time and is not counted, which leaves four. The hash buffer
        // has room for 16 digits and the terminating zero.
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu %*s %d %d %16s", &number, &width, &height, hash), 4) << line;
        // Numbers start at 0 and leave no gap, so a retrace without a line would show here.
        EXPECT_EQ(number, static_cast<unsigned long long>(count));
        EXPECT_EQ(width, 320);  // the opening picture, from the first retrace after the dialog
        EXPECT_EQ(height, 200);
        ++count;
    }
    // The fourteenth falls at 13.09 + 13 * 14.27 = 198.6 ms and the next would be at 212.9 ms,
    // past the limit.
    EXPECT_EQ(count, 14);  // retraces at 13.09 ms and every 14.27 ms after, up to 0.2 s
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "frames" / "frame-000013.png"));
    EXPECT_EQ(read_png(dir.path() / "frames" / "frame-000000.png").width, 320);
}

// Screenshots alone build only the frames they show: the same pictures as in
// a run that builds every frame, also between a mode change and the new mode's
// first retrace, where the screen still shows the old mode's last frame.
TEST(HeadlessCapture, ScreenshotsAloneShowWhatARunThatBuildsEveryFrameShows) {
    test::TempDir dir;
    test::put_data_files(dir);
    // The keys are the same in each run, so the mode change found in the first run comes at the
    // same emulated time in the later ones.
    const auto run = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"--headless", "--dir", dir.path().string(), "--keys", "9:esc,11:esc"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        EXPECT_EQ(run_quietly(arguments, "0\n"), 0);
    };
    const auto log = dir.path() / "frames.log";
    run({"--frame-log", log.string()});
    // The first change of picture size: the retraces on either side of the mode change.
    std::istringstream lines(slurp(log));
    std::string line;
    double before_ms = 0, after_ms = 0;
    int width = 0, height = 0;
    for (int w = 0, h = 0; std::getline(lines, line);) {
        double ms = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%*u %lf %d %d", &ms, &w, &h), 3) << line;
        // The width is still 0 on the first line, which has nothing to be compared with. When the
        // loop breaks, before_ms and width belong to the last frame of the old mode.
        if (width != 0 && (w != width || h != height)) {
            after_ms = ms;
            break;
        }
        before_ms = ms;
        width = w;
        height = h;
    }
    ASSERT_GT(after_ms, before_ms);
    std::vector<std::string> shots;
    std::vector<std::string> names;
    const double gap_ms = after_ms - before_ms;
    // The moments are the middle of the old mode's time, just after its last retrace, halfway to
    // the next, just before the new mode's first retrace, and well after it.
    for (double ms : {before_ms / 2, before_ms + 0.01, before_ms + gap_ms / 2, after_ms - 0.01, after_ms + 50}) {
        names.push_back("shot" + std::to_string(names.size()) + ".png");
        char time[32];
        // The log gives milliseconds and the option takes seconds; six decimals keep the 0.01 ms
        // steps apart.
        std::snprintf(time, sizeof time, "%.6f", ms / 1000);
        shots.push_back("--screenshot");
        shots.push_back(std::string(time) + ":" + (dir.path() / "alone" / names.back()).string());
    }
    std::filesystem::create_directory(dir.path() / "alone");
    run(shots);
    // The finished folder is moved aside and a new one made under the old name, so the second run
    // gets the very same screenshot arguments and differs only in the frame log.
    std::filesystem::rename(dir.path() / "alone", dir.path() / "every");
    std::filesystem::create_directory(dir.path() / "alone");
    shots.push_back("--frame-log");
    shots.push_back(log.string());
    run(shots);
    for (const std::string& name : names) {
        const std::string alone = slurp(dir.path() / "alone" / name);
        EXPECT_FALSE(alone.empty()) << name;
        EXPECT_EQ(alone, slurp(dir.path() / "every" / name)) << name;
    }
    // Shot 3 is the one taken 0.01 ms before the new mode's first retrace.
    EXPECT_EQ(read_png(dir.path() / "alone" / names[3]).width, width);  // still the old mode's frame
}

TEST(HeadlessCapture, FrameLogLinesGiveTimeSizeHashStartAndPanning) {
    pc::Frame f;
    f.number = 12;
    // The second term is 234567000 ps, or 0.234567 ms, so the line must read 171.234567. The hash
    // keeps its leading zero and is in lower case, the start address in upper case.
    f.time_ps = 171 * pc::ps_per_ms + 234567 * 1000;
    f.width = 320;
    f.height = 240;
    f.pixel_hash = 0x0123456789ABCDEFull;
    f.start_address = 0x4B00;
    f.pel_panning = 2;
    EXPECT_EQ(host::frame_log_line(f), "12 171.234567 320 240 0123456789abcdef 4B00 2\n");

    // The hash the VGA gives a frame's pixels is 64-bit XXH3 with seed 0, as xxhsum -H3 prints it.
    std::vector<uint8_t> rgb(12);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 21);
    EXPECT_EQ(pc::pixel_hash(rgb.data(), 0), 0x2D06800538D394C2u);
    EXPECT_EQ(pc::pixel_hash(rgb.data(), rgb.size()), 0x78FA6E84395A2643u);
}

// Frames with the same shade have the same pixels. The values change along the picture and wrap at
// 256, so bytes written in the wrong place would not pass for the right ones.
pc::Frame numbered_frame(uint64_t number, uint64_t revision, uint8_t shade) {
    pc::Frame f;
    f.number = number;
    f.revision = revision;
    f.width = 8;
    f.height = 4;
    f.rgb.resize(8 * 4 * 3);
    for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(shade + i * 7);
    return f;
}

TEST(HeadlessCapture, FramesThatRepeatAreTheSameFileAndAnotherRunReplacesThemAll) {
    test::TempDir dir;
    const auto file = [&](uint64_t n) { return dir.path() / "frames" / host::FrameFiles::file_name(n); };
    std::string error;
    host::FrameFiles first(dir.path() / "frames");
    ASSERT_TRUE(first.make_folder(error)) << error;
    // Frames 0 and 1 share a revision and their pixels, as do 2 and 3, which is the case in which
    // a file may be shared.
    const pc::Frame shown[] = {numbered_frame(0, 1, 10), numbered_frame(1, 1, 10), numbered_frame(2, 2, 90),
                               numbered_frame(3, 2, 90)};
    for (const pc::Frame& f : shown) ASSERT_TRUE(first.save(f, error)) << error;
    for (const pc::Frame& f : shown) {
        const Picture p = read_png(file(f.number));
        EXPECT_EQ(p.width, 8);
        EXPECT_EQ(p.rgb, f.rgb) << "frame " << f.number;
    }
    EXPECT_EQ(slurp(file(1)), slurp(file(0)));
    EXPECT_EQ(slurp(file(3)), slurp(file(2)));

    // Frame 1 may share its file with frame 0: a new run's frame 1 must not show through frame 0.
    host::FrameFiles second(dir.path() / "frames");
    ASSERT_TRUE(second.save(numbered_frame(0, 1, 10), error)) << error;
    // The new frame 1 has other pixels. Writing them into the existing file would change frame 0
    // as well if the two names led to one file.
    ASSERT_TRUE(second.save(numbered_frame(1, 2, 50), error)) << error;
    EXPECT_EQ(read_png(file(0)).rgb, numbered_frame(0, 1, 10).rgb);
    EXPECT_EQ(read_png(file(1)).rgb, numbered_frame(1, 2, 50).rgb);
    EXPECT_EQ(read_png(file(3)).rgb, numbered_frame(3, 2, 90).rgb);

    // A frame without size or pixels is refused and not written as an empty picture.
    pc::Frame empty;
    EXPECT_FALSE(second.save(empty, error));
}

TEST(HeadlessCapture, OptionsTakeScreenshotsAtTimesAndRefuseBadOnes) {
    const auto good = host::parse_options({"--screenshot", "1.5:a.png", "--screenshot=0:b.png", "--frame-log", "f.log",
                                           "--frames", "out", "--test-picture"});
    ASSERT_TRUE(good.error.empty()) << good.error;
    const host::CaptureOptions& c = good.options.capture;
    ASSERT_EQ(c.screenshots.size(), 2u);
    EXPECT_EQ(c.screenshots[0].at_ps, second + second / 2);
    EXPECT_EQ(c.screenshots[0].file, "a.png");
    EXPECT_EQ(c.screenshots[1].at_ps, 0);
    EXPECT_EQ(c.frame_log, "f.log");
    EXPECT_EQ(c.frames_dir, "out");
    EXPECT_TRUE(good.options.test_picture);
    // In turn these lack the time, have a time that is no number, have one below 0, lack the file,
    // and lack the time before the colon.
    for (const std::string bad : {"a.png", "x:a.png", "-1:a.png", "2:", ":a.png"}) {
        EXPECT_EQ(
            host::parse_options({"--screenshot", bad}).error,
            "--screenshot needs TIME:FILE.png with TIME in seconds from 0 to 1000000 (0, or at least 0.000001), not '" +
                bad + "'");
    }
    EXPECT_EQ(host::parse_options({"--frame-log", ""}).error, "--frame-log needs a file name");
    EXPECT_EQ(host::parse_options({"--test-picture=2"}).error, "--test-picture takes yes or no, not '2'");
}

// Two rows, black and grey, stretched to the three of 4:3 by each scaling.
TEST(HeadlessCapture, AFourByThreePictureIsMadeOfTheRowsEachScalingTakes) {
    pc::Frame two_rows;
    two_rows.width = 4;
    two_rows.height = 2;
    two_rows.rgb.assign(4 * 3, 0);
    // resize keeps the 12 black bytes already there and fills only the added second row with 90.
    two_rows.rgb.resize(2 * 4 * 3, 90);
    // Three rows are made from two. Nearest takes row (2 * y + 1) * 2 / 6 in whole numbers, which
    // is 0, 1, 1; for the others the middle row lies halfway between the two and becomes 45.
    const struct {
        host::Scaling scaling;
        std::array<uint8_t, 3> rows;
    } cases[] = {
        {host::Scaling::nearest, {0, 90, 90}},
        {host::Scaling::linear, {0, 45, 90}},
        {host::Scaling::sharp, {0, 45, 90}},
    };
    for (const auto& c : cases) {
        const pc::Frame shaped = host::four_by_three(two_rows, c.scaling);
        ASSERT_EQ(shaped.width, 4);
        ASSERT_EQ(shaped.height, 3);
        // A row is 4 * 3 = 12 bytes and the same value throughout, so one byte inside it is
        // enough.
        for (int y = 0; y < 3; ++y) EXPECT_EQ(shaped.rgb[static_cast<size_t>(y) * 12 + 5], c.rows[y]) << y;
    }
    // 8 by 6 is 4:3 already and must come back with its pixels unchanged.
    pc::Frame four_three = two_rows;
    four_three.width = 8;
    four_three.height = 6;
    four_three.rgb.assign(8 * 6 * 3, 7);
    EXPECT_EQ(host::four_by_three(four_three, host::Scaling::sharp).rgb, four_three.rgb);
}

TEST(HeadlessCapture, TheTestPictureShowsItsBars) {
    test::TempDir dir;
    const auto shot = dir.path() / "card.png";
    // The picture is taken at 0.5 s, before the idle escape of 1 s.
    ASSERT_EQ(
        run_quietly({"--headless", "--test-picture", "--idle-escape", "1", "--screenshot", "0.5:" + shot.string()}, ""),
        0);
    const Picture p = read_png(shot);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    const size_t bar1 = (50 * 320 + 30) * 3;  // bar 1: blue
    EXPECT_EQ(std::vector<uint8_t>(p.rgb.begin() + bar1, p.rgb.begin() + bar1 + 3), (std::vector<uint8_t>{0, 0, 170}));
    const size_t frame = (100 * 320 + 0) * 3;
    EXPECT_EQ(p.rgb[frame], 255);

    // As a monitor shows it: each row of the 4:3 picture is the row that falls there.
    const auto stretched = dir.path() / "card-4x3.png";
    ASSERT_EQ(run_quietly({"--headless", "--test-picture", "--idle-escape", "1", "--aspect", "4:3", "--scaling",
                           "nearest", "--screenshot", "0.5:" + stretched.string()},
                          ""),
              0);
    const Picture four_three = read_png(stretched);
    ASSERT_EQ(four_three.width, 320);
    ASSERT_EQ(four_three.height, 240);
    for (int y = 0; y < 240; ++y) {
        // The source row under the middle of row y, as 240 rows are spread over 200. Rows 2 and 3
        // both come from row 2 (1000 / 480 and 1400 / 480), and row 239 from row 199, the last.
        const int from = (2 * y + 1) * 200 / 480;
        // 960 bytes are one row of 320 pixels, compared whole.
        EXPECT_TRUE(
            std::equal(p.rgb.begin() + from * 960, p.rgb.begin() + (from + 1) * 960, four_three.rgb.begin() + y * 960))
            << y;
    }
}

}  // namespace
