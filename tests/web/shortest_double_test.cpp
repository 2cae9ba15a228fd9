/*
 * Holds web::shortest_to_chars() to the exact text that std::to_chars writes for a double. Two
 * twin helpers format the same value, one through each function, and the tests compare the
 * strings, first for chosen values and then for generated bit patterns. A last test covers the
 * size limit of the buffer.
 */
#include "web/shortest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The text has no terminating null, so the string is built from the range up to the returned end.
std::string ours(double value) {
    char text[64];
    const auto [end, error] = web::shortest_to_chars(text, text + sizeof text, value);
    EXPECT_EQ(error, std::errc());
    return std::string(text, end);
}

std::string library(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    EXPECT_EQ(error, std::errc());
    return std::string(text, end);
}

TEST(ShortestDouble, WritesWhatTheLibrarysToCharsWrites) {
    // The values sit where formatting changes: 100 stays plain, but 1e6 is shorter as 1e+06.
    // Comparing text also tells -0 from 0. 5e-324 is the smallest subnormal double, and
    // 9007199254740993 (2^53 + 1) has no double of its own and rounds to an even neighbour.
    const double values[] = {0.0,
                             -0.0,
                             1,
                             10,
                             100,
                             1800,
                             1e6,
                             1e7,
                             12345678,
                             0.5,
                             0.1,
                             2.5,
                             -3.25,
                             1e-5,
                             0.001,
                             123.456,
                             1e21,
                             1e22,
                             1e23,
                             4.35,
                             0.3,
                             2.0 / 3,
                             5e-324,
                             2.2250738585072014e-308,
                             std::numeric_limits<double>::max(),
                             9007199254740993.0,
                             1e100,
                             123e-20};
    for (double value : values) EXPECT_EQ(ours(value), library(value));
    // Doubles of every magnitude, from a fixed sequence of bit patterns.
    uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        const double value = std::bit_cast<double>(bits);
        // An exponent field of all ones means infinity or NaN, which this comparison leaves out.
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(ours(value), library(value)) << std::bit_cast<uint64_t>(value);
    }
}

TEST(ShortestDouble, SaysWhenTheTextDoesNotFit) {
    // 1234 fills the four characters exactly, which shows that no room is needed for a terminator;
    // 12345 needs a fifth.
    char text[4];
    EXPECT_EQ(web::shortest_to_chars(text, text + sizeof text, 12345.0).ec, std::errc::value_too_large);
    EXPECT_EQ(web::shortest_to_chars(text, text + sizeof text, 1234.0).ec, std::errc());
}

}  // namespace
