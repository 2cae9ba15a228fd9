// How a video's frames are made from the VGA's pictures: which picture each
// frame shows, and how it is scaled into the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/base/audio_rate.h"
#include "host/video/video_pacer.h"
#include "host/video/video_progress.h"
#include "host/video/video_scaler.h"
#include "pc/core/clock.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

std::vector<uint8_t> scaled(const std::vector<uint8_t>& rgb, int width, int height, int out_width, int out_height) {
    std::vector<uint8_t> out(static_cast<size_t>(out_width) * out_height * 3, 0xEE);
    host::SharpScaler scaler;
    scaler.scale(rgb.data(), width, height, out.data(), out_width, out_height, static_cast<size_t>(out_width) * 3);
    return out;
}

// Pixel i of a w x h picture: a value of its own in each channel.
std::vector<uint8_t> numbered(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 1);
    return rgb;
}

TEST(SharpScaler, AWholeMultipleRepeatsEachPixel) {
    struct Case {
        int width, height, out_width, out_height;
    };
    for (const Case c : {Case{3, 2, 6, 4}, Case{3, 2, 9, 2}, Case{320, 200, 640, 600}}) {
        const std::vector<uint8_t> picture = numbered(c.width, c.height);
        const std::vector<uint8_t> out = scaled(picture, c.width, c.height, c.out_width, c.out_height);
        const int kx = c.out_width / c.width, ky = c.out_height / c.height;
        bool repeated = true;
        for (int y = 0; y < c.out_height; ++y) {
            for (int x = 0; x < c.out_width; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    repeated &= out[(y * c.out_width + x) * 3 + ch] == picture[((y / ky) * c.width + x / kx) * 3 + ch];
                }
            }
        }
        EXPECT_TRUE(repeated) << c.width << "x" << c.height << " to " << c.out_width << "x" << c.out_height;
    }
}

// Two pixels made three: each doubled, and the four averaged onto three, so the middle one is their mean.
TEST(SharpScaler, BetweenMultiplesAnOutputPixelIsTheMeanOfWhatItCovers) {
    const std::vector<uint8_t> picture{0, 100, 255, 200, 51, 0};
    EXPECT_EQ(scaled(picture, 2, 1, 3, 1), (std::vector<uint8_t>{0, 100, 255, 100, 76, 128, 200, 51, 0}));
    // 320 across onto 1440 goes through 1600, each output pixel covering 10/9 of an enlarged one:
    // output pixel 4 covers the last 5/9 of source pixel 0's five and the first 5/9 of pixel 1's.
    std::vector<uint8_t> row(320 * 3, 0);
    for (int c = 0; c < 3; ++c) row[3 + c] = 90;
    const std::vector<uint8_t> out = scaled(row, 320, 1, 1440, 1);
    EXPECT_EQ(out[3 * 3], 0);
    EXPECT_EQ(out[4 * 3], 45);
    EXPECT_EQ(out[5 * 3], 90);
}

// The enlargement made for real, pixel by pixel, and each output pixel the
// rounded mean of the enlarged pixels it covers, in parts of 1/out of one.
std::vector<uint8_t> enlarged_and_averaged(const std::vector<uint8_t>& rgb, int width, int height, int out_width,
                                           int out_height) {
    const int kx = std::max(1, (out_width + width - 1) / width), ky = std::max(1, (out_height + height - 1) / height);
    const int64_t ew = int64_t{width} * kx, eh = int64_t{height} * ky;
    const auto overlap = [](int64_t lo, int64_t hi, int64_t from, int64_t to) {
        return std::max<int64_t>(0, std::min(hi, to) - std::max(lo, from));
    };
    std::vector<uint8_t> out;
    for (int j = 0; j < out_height; ++j) {
        for (int i = 0; i < out_width; ++i) {
            for (int c = 0; c < 3; ++c) {
                int64_t sum = 0;
                for (int64_t ey = 0; ey < eh; ++ey) {
                    const int64_t wy = overlap(j * eh, (j + 1) * eh, ey * out_height, (ey + 1) * out_height);
                    for (int64_t ex = 0; wy > 0 && ex < ew; ++ex) {
                        const int64_t wx = overlap(i * ew, (i + 1) * ew, ex * out_width, (ex + 1) * out_width);
                        sum += wx * wy * rgb[((ey / ky) * width + ex / kx) * 3 + c];
                    }
                }
                const int64_t total = ew * eh;
                out.push_back(static_cast<uint8_t>((sum + total / 2) / total));
            }
        }
    }
    return out;
}

TEST(SharpScaler, EveryPixelIsTheRoundedMeanOfTheEnlargementItCovers) {
    struct Case {
        int width, height, out_width, out_height;
    };
    for (const Case c : {Case{7, 5, 16, 11}, Case{5, 3, 4, 2}, Case{3, 4, 16, 12}, Case{40, 25, 36, 27}}) {
        const std::vector<uint8_t> picture = numbered(c.width, c.height);
        EXPECT_EQ(scaled(picture, c.width, c.height, c.out_width, c.out_height),
                  enlarged_and_averaged(picture, c.width, c.height, c.out_width, c.out_height))
            << c.width << "x" << c.height << " to " << c.out_width << "x" << c.out_height;
    }
}

TEST(SharpScaler, AnEvenColourStaysEvenAtAnySize) {
    struct Case {
        int width, height, out_width, out_height;
    };
    for (const Case c :
         {Case{720, 400, 1440, 1080}, Case{720, 400, 160, 120}, Case{320, 240, 1437, 1083}, Case{320, 200, 96, 64}}) {
        const std::vector<uint8_t> picture(static_cast<size_t>(c.width) * c.height * 3, 77);
        EXPECT_EQ(scaled(picture, c.width, c.height, c.out_width, c.out_height),
                  std::vector<uint8_t>(static_cast<size_t>(c.out_width) * c.out_height * 3, 77))
            << c.width << "x" << c.height << " to " << c.out_width << "x" << c.out_height;
    }
}

TEST(FourByThreeArea, TheLargestInTheMiddleOnEvenPixels) {
    struct Case {
        host::VideoSize frame;
        host::PictureArea area;
    };
    for (const Case& c :
         {Case{{1440, 1080}, {0, 0, 1440, 1080}}, Case{{1920, 1080}, {240, 0, 1440, 1080}},
          Case{{640, 640}, {0, 80, 640, 480}}, Case{{100, 74}, {0, 0, 100, 74}}, Case{{96, 64}, {6, 0, 84, 64}}}) {
        const host::PictureArea a = host::four_by_three_area(c.frame);
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}),
                  (std::vector<int>{c.area.x, c.area.y, c.area.width, c.area.height}))
            << c.frame.width << "x" << c.frame.height;
    }
}

// Output frame k stands for k / fps; a time falls before the first frame that stands for it or later.
TEST(FramePacer, AFrameStandsForItsTimeAndShowsWhatCameAtOrBeforeIt) {
    const host::FramePacer pacer(0, 60);
    EXPECT_EQ(pacer.time_of(1), 16'666'666'666);
    EXPECT_EQ(pacer.frames_before(0), 0u);
    EXPECT_EQ(pacer.frames_before(1), 1u);
    EXPECT_EQ(pacer.frames_before(16'666'666'666), 1u);
    EXPECT_EQ(pacer.frames_before(16'666'666'667), 2u);
    for (const int64_t t : {int64_t{7}, 5 * second, 3 * 86400 * second + 12345, 100 * 86400 * second}) {
        const uint64_t k = pacer.frames_before(t);
        EXPECT_GE(pacer.time_of(k), t) << t;
        EXPECT_LT(pacer.time_of(k - 1), t) << t;
    }
    // Retraces at 70 Hz from 10 ms: each hands the frames before it to the picture before it.
    host::FramePacer started(2 * second, 60);
    EXPECT_EQ(started.take_until(2 * second), 0u);
    uint64_t handed = 0;
    for (int n = 0; n < 70; ++n) handed += started.take_until(2 * second + 10 * pc::ps_per_ms + n * second / 70);
    EXPECT_EQ(handed, 60u);  // the last retrace, at 2.9957 s, comes after the frame at 2 + 59/60 s
    EXPECT_EQ(started.take_until(3 * second), 0u);
    EXPECT_EQ(started.take_until(3 * second + 1), 1u);
    EXPECT_EQ(host::samples_before(second / 2, host::mix_rate_hz), host::mix_rate_hz / 2);
    EXPECT_EQ(host::samples_before(second / 2 + 1, host::mix_rate_hz), host::mix_rate_hz / 2 + 1);
}

TEST(VideoProgressLine, TellsPercentAndTimeLeftWhereTheEndIsKnown) {
    host::ProgressState state{"intro.mp4", 60 * second, 3600, 2.0, 120 * second};
    const std::string known = host::progress_line(state, 79);
    EXPECT_EQ(known.find("korvax: intro.mp4 ["), 0u) << known;
    for (const char* part : {"]  50%", "60.0 s", "3600 frames", "2.0x", "0:30 left"}) {
        EXPECT_NE(known.find(part), std::string::npos) << part << " in " << known;
    }
    EXPECT_LE(known.size(), 79u);
    state.end_ps.reset();
    const std::string open = host::progress_line(state, 79);
    EXPECT_EQ(open.find('%'), std::string::npos) << open;
    EXPECT_NE(open.find("2.0x real time"), std::string::npos) << open;
    state.name = std::string(200, 'n');
    EXPECT_LE(host::progress_line(state, 79).size(), 79u);
}

}  // namespace
