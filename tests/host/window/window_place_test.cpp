// Where the window opens and how F8's panel changes it, on a virtual X
// server with a window manager framing the window and without one.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/virtual_display.h"

namespace {

using test::Child;
using test::Rgb;
using Geometry = std::array<int, 4>;  // x, y, width, height

constexpr Rgb test_card_blue{0, 0, 170};

class WindowPlace : public testing::TestWithParam<bool> {
protected:
    bool with_manager() const { return GetParam(); }

    void start(int width, int height) {
        ASSERT_NE(std::string(XVFB_BINARY), "") << "no Xvfb was found when the build was configured";
        ASSERT_TRUE(display_.start(XVFB_BINARY, dir_, width, height));
        if (with_manager()) {
            ASSERT_NE(std::string(OPENBOX_BINARY), "") << "no openbox was found when the build was configured";
            ASSERT_TRUE(display_.start_window_manager(OPENBOX_BINARY, dir_));
        }
    }

    Child run(const std::vector<std::string>& options) {
        std::vector<std::string> argv{KORVAX_BINARY, "--dir", dir_.path().string(), "--test-picture"};
        argv.insert(argv.end(), options.begin(), options.end());
        return Child::spawn(
            argv,
            {"DISPLAY=" + display_.name(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", "SDL_AUDIODRIVER=dummy",
             "SDL_VIDEODRIVER", "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
             "XDG_DATA_HOME=" + (dir_.path() / "data-home").string()},
            "/dev/null", (dir_.path() / "out.txt").string(), (dir_.path() / "err.txt").string());
    }

    // The window once the test card shows in it and its frame is in place.
    Geometry settled() {
        EXPECT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 100; }));
        if (with_manager()) {
            EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_frame()[2] > 0; }));
        }
        return steady();
    }

    // The window's geometry once it has stopped changing.
    Geometry steady() {
        Geometry last{};
        display_.wait_until([&] {
            const Geometry now = display_.korvax_geometry();
            const bool same = now == last && now[2] > 0;
            last = now;
            return same;
        });
        return last;
    }

    bool becomes(const Geometry& expected) {
        return display_.wait_until([&] { return display_.korvax_geometry() == expected; });
    }

    void expect_wholly_on_screen(const Geometry& g) {
        const std::array<int, 4> frame = display_.korvax_frame();  // left, right, top, bottom
        EXPECT_GE(g[0] - frame[0], 0);
        EXPECT_GE(g[1] - frame[2], 0);
        EXPECT_LE(g[0] + g[2] + frame[1], display_.width());
        EXPECT_LE(g[1] + g[3] + frame[3], display_.height());
    }

    void end(Child& korvax) {
        display_.type(XK_space);
        EXPECT_EQ(korvax.wait_for(test::display_patience), 0) << test::slurp((dir_.path() / "err.txt").string());
    }

    test::TempDir dir_;
    test::VirtualDisplay display_;
};

// The picture keeps its size beside the panel where the screen has room; where
// it has none, the scale drops while the panel shows. Either way F8 brings the
// window back exactly as it was: as it opened, resized by hand, or through
// fullscreen and back.
TEST_P(WindowPlace, F8GrowsTheWindowByThePanelAndBringsItBackAsItWas) {
    start(1024, 768);
    Child korvax = run({"--window-scale", "1"});
    const Geometry small = settled();
    ASSERT_EQ(small[2], 320);
    ASSERT_EQ(small[3], 240);
    const auto picture = [&] { return display_.pixels(small[0], small[1], 320, 240); };
    const std::vector<Rgb> card = picture();
    display_.type(XK_F8);
    EXPECT_TRUE(becomes({small[0], small[1], 640, 240}));  // picture and panel side by side, both 320 x 240
    EXPECT_TRUE(display_.wait_until([&] { return picture() == card; }));
    display_.type(XK_F8);
    EXPECT_TRUE(becomes(small));

    display_.resize_korvax(800, 700);
    ASSERT_TRUE(display_.wait_until([&] {
        const Geometry g = display_.korvax_geometry();
        return g[2] == 800 && g[3] == 700;
    }));
    const Geometry resized = steady();
    display_.type(XK_F8);  // 800 x 600 beside a panel as large would not fit: the picture drops to 320 x 240
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_geometry()[2] == 640; }));
    const Geometry panel = steady();
    EXPECT_EQ(panel[3], 240);
    expect_wholly_on_screen(panel);
    display_.type(XK_F8);
    EXPECT_TRUE(becomes(resized));

    // The panel shown and hidden while fullscreen: the window comes back as it was before both.
    display_.type(XK_F8);
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_geometry()[2] == 640; }));
    display_.type(XK_F11);
    EXPECT_TRUE(becomes({0, 0, 1024, 768}));
    display_.type(XK_F8);
    display_.type(XK_F11);
    EXPECT_TRUE(becomes(resized));
    end(korvax);
}

// The scale asked for, or the largest whole one whose window and frame fit
// the screen's usable area, said in a line; the window wholly on the screen.
TEST_P(WindowPlace, AScaleTooLargeForTheScreenOpensAtTheLargestThatFits) {
    start(1024, 740);  // room for 720 lines of picture, but not for a title bar above them
    for (const int asked : {16, 3, 2}) {
        SCOPED_TRACE(asked);
        Child korvax = run({"--window-scale", std::to_string(asked)});
        const Geometry g = settled();
        const int fits = with_manager() ? 2 : 3;
        const int scale = std::min(asked, fits);
        EXPECT_EQ(g[2], 320 * scale);
        EXPECT_EQ(g[3], 240 * scale);
        expect_wholly_on_screen(g);
        end(korvax);
        const std::string err = test::slurp((dir_.path() / "err.txt").string());
        if (asked > fits) {
            EXPECT_NE(err.find("korvax: a window " + std::to_string(asked) +
                               " times 320 x 240 does not fit the "
                               "screen's usable 1024 x 740: it opens " +
                               std::to_string(fits) + " times as large"),
                      std::string::npos)
                << err;
        } else {
            // Nothing about the scale; a loaded machine may still see the audio device run dry.
            EXPECT_EQ(err.find("fit"), std::string::npos) << err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, WindowPlace, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "WithAWindowManager" : "WithoutAWindowManager";
});

}  // namespace
