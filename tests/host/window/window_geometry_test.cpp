#include "host/window/window_geometry.h"

#include <gtest/gtest.h>

namespace {

using host::FrameBorders;
using host::WindowRect;

const WindowRect full_hd{0, 0, 1920, 1080};
const FrameBorders none{};
const FrameBorders titled{30, 1, 5, 1};  // a title bar above, thin edges elsewhere

TEST(WindowGeometry, TheScaleAskedForOrTheLargestThatFitsWithItsFrame) {
    struct Case {
        int asked;
        WindowRect usable;
        FrameBorders borders;
        int scale;
        WindowRect rect;
    };
    const Case cases[] = {
        {0, full_hd, none, 4, {320, 60, 1280, 960}},
        {2, full_hd, none, 2, {640, 300, 640, 480}},
        {16, full_hd, none, 4, {320, 60, 1280, 960}},
        {5, full_hd, titled, 4, {320, 72, 1280, 960}},            // 1200 lines do not fit, with or without the title
        {4, {0, 0, 1920, 980}, titled, 3, {480, 142, 960, 720}},  // 960 lines do, but not with the title bar
        {0, {0, 40, 1024, 728}, none, 3, {32, 44, 960, 720}},     // a panel at the top of the screen
        {3, {0, 0, 200, 100}, none, 1, {0, 0, 320, 240}},         // none fits: the smallest, from the corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const host::WindowFit fit = host::fit_window(c.asked, c.usable, c.borders);
        EXPECT_EQ(fit.scale, c.scale);
        EXPECT_EQ(fit.rect, c.rect);
    }
}

TEST(WindowGeometry, ThePanelKeepsThePictureItsSizeOrDropsItsScaleToFit) {
    struct Case {
        WindowRect window;
        FrameBorders borders;
        WindowRect grown;
    };
    const Case cases[] = {
        {{100, 100, 640, 480}, none, {100, 100, 1280, 480}},
        {{900, 100, 640, 480}, none, {640, 100, 1280, 480}},   // moved back onto the screen
        {{320, 60, 1280, 960}, none, {0, 60, 1920, 720}},      // 2560 wide does not fit: scale 3
        {{320, 60, 1280, 960}, titled, {320, 60, 1280, 480}},  // nor 1920 with a frame: scale 2
        {{100, 100, 800, 700}, none, {100, 100, 1600, 700}},   // a window resized by hand: the picture is 800 x 600
        {{100, 100, 1000, 600}, none, {100, 100, 1800, 600}},  // bars beside the picture stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.x << "," << c.window.y << " " << c.window.w << "x" << c.window.h);
        EXPECT_EQ(host::with_panel(c.window, 640, 480, full_hd, c.borders), c.grown);
    }
    // A screen too narrow for scale 1: the largest that fits.
    EXPECT_EQ(host::with_panel({0, 0, 320, 240}, 640, 480, {0, 0, 400, 300}, none), (WindowRect{0, 0, 400, 150}));
}

TEST(WindowGeometry, WithoutThePanelThePictureKeepsTheSizeItHadBesideIt) {
    EXPECT_EQ(host::without_panel({10, 20, 1280, 480}, 640, 480), (WindowRect{10, 20, 640, 480}));
    EXPECT_EQ(host::without_panel({10, 20, 1600, 700}, 640, 480), (WindowRect{10, 20, 800, 700}));
    EXPECT_EQ(host::without_panel({10, 20, 2000, 600}, 640, 480), (WindowRect{10, 20, 1200, 600}));
    EXPECT_EQ(host::without_panel({10, 20, 640, 900}, 640, 480), (WindowRect{10, 20, 320, 900}));  // a tall one
}

}  // namespace
