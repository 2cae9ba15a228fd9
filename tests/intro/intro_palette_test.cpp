/*
 * Checks the intro's 256-colour table against spot values, the six-bit component limit and the
 * direction of its ramps. A small helper turns an entry number into its three components, so the
 * fixed values and the ramp loop read the flat table the same way.
 */
#include "intro/intro_palette.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Entry i occupies three consecutive values from 3 * i, so entry 16 is read from 48, 49 and 50.
std::array<int, 3> entry(int i) {
    return {korvax::intro_palette[3 * i], korvax::intro_palette[3 * i + 1], korvax::intro_palette[3 * i + 2]};
}

TEST(IntroPalette, HoldsTheStandardColoursTheRampsAndTheShowsOwn) {
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(6), (std::array<int, 3>{42, 21, 0}));
    EXPECT_EQ(entry(15), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(entry(16), (std::array<int, 3>{50, 50, 50}));   // grey, brightest
    EXPECT_EQ(entry(47), (std::array<int, 3>{9, 9, 9}));      // grey, darkest
    EXPECT_EQ(entry(48), (std::array<int, 3>{63, 16, 16}));   // red
    EXPECT_EQ(entry(111), (std::array<int, 3>{53, 44, 0}));   // yellow's last
    EXPECT_EQ(entry(112), (std::array<int, 3>{24, 42, 63}));  // blue
    EXPECT_EQ(entry(175), (std::array<int, 3>{39, 0, 39}));   // purple's last
    EXPECT_EQ(entry(176), (std::array<int, 3>{18, 49, 18}));  // green
    EXPECT_EQ(entry(239), (std::array<int, 3>{23, 16, 8}));   // brown's last
    EXPECT_EQ(entry(247), (std::array<int, 3>{59, 47, 19}));
    EXPECT_EQ(entry(255), (std::array<int, 3>{63, 63, 63}));
    for (uint8_t component : korvax::intro_palette) EXPECT_LE(component, 63);
    // Every ramp runs from bright to dark: no component grows along it.
    for (int b = 1; b <= 7; ++b) {
        // Starting at 1 keeps each comparison inside its ramp; equal neighbours pass.
        for (int k = 1; k < 32; ++k) {
            const auto before = entry(32 * b - 16 + k - 1), now = entry(32 * b - 16 + k);
            for (int c = 0; c < 3; ++c) EXPECT_LE(now[c], before[c]) << "ramp " << b << " entry " << k;
        }
    }
}

}  // namespace
