#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "pc/core/clock.h"

namespace host {

// Emulated times and durations as the options give them, in seconds: from 0
// (or from just above it) to max_option_seconds, about eleven and a half days.
inline constexpr double max_option_seconds = 1'000'000;
inline constexpr const char* max_option_seconds_text = "1000000";
static_assert(max_option_seconds * 1e6 * pc::ps_per_us < static_cast<double>(std::numeric_limits<int64_t>::max()) / 4,
              "a time of the options in picoseconds, and a sum of a few, stays far inside 64 bits");

// The shortest time above 0 that the options take: times are kept to the microsecond.
inline constexpr const char* least_option_seconds_text = "0.000001";

// A decimal number of seconds in range, or nothing; `above_zero` refuses 0
// too. A time above 0 that would round to 0 microseconds is refused, so that
// it never stands for 0 (which may mean "never" or "none").
inline std::optional<double> parse_seconds(const std::string& text, bool above_zero = false) {
    if (text.empty()) return std::nullopt;
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    if (used != text.size() || !std::isfinite(value) || value < 0 || value > max_option_seconds) return std::nullopt;
    if (above_zero && value <= 0) return std::nullopt;
    if (value > 0 && std::llround(value * 1e6) == 0) return std::nullopt;
    return value;
}

// Seconds in the options' range in picoseconds, to the microsecond.
inline int64_t seconds_to_ps(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * 1e6)) * pc::ps_per_us;
}

// An emulated time in seconds, to the microsecond below: what seconds_to_ps made comes back as it was.
inline double ps_to_seconds(int64_t ps) { return static_cast<double>(ps / pc::ps_per_us) / 1e6; }

}  // namespace host
