// The desktop icon, as a desktop shows it: the gem, opaque and filling its
// square, on a transparent ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/png_read.h"

namespace {

TEST(Icon, TheGemFillsItsSquareOnATransparentGround) {
    for (int size : {32, 48, 64, 128}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const test::Picture icon = test::read_png(std::string(KORVAX_ICON_DIR) + "/" + name + "/apps/korvax.png", true);
        ASSERT_EQ(icon.width, size) << name;
        ASSERT_EQ(icon.height, size) << name;
        const auto pixel = [&](int x, int y) { return &icon.rgb[4 * (static_cast<size_t>(y) * size + x)]; };
        int left = size, right = -1, top = size, bottom = -1;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = pixel(x, y);
                if (p[3] == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                if (p[3] == 255) {
                    EXPECT_GT(std::max({p[0], p[1], p[2]}), 64) << name << " at " << x << "," << y;
                }
            }
        }
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
            EXPECT_EQ(pixel(x, y)[3], 0) << name << ": a corner is not transparent";
        }
        EXPECT_EQ(pixel(size / 2, size / 2)[3], 255) << name << ": the middle is not the gem";
        // Cut square around the gem with a thin margin: its wider side spans nearly the whole icon.
        EXPECT_GE(std::max(right - left, bottom - top) + 1, size * 9 / 10) << name;
        EXPECT_TRUE(left > 0 || top > 0) << name << ": no margin";
    }
}

}  // namespace
