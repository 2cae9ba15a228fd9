/*
 * Converts between text, the host's clock and calendar fields, rejecting text that is not a
 * complete, real date and time.
 */
#include "pc/core/civil_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace pc {

bool valid_date(int year, int month, int day) {
    // Checked while still signed, since a negative month or day would turn into a large unsigned
    // value in the casts below.
    if (month < 1 || month > 12 || day < 1) return false;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Knows month lengths and leap years: 29 February passes for 2000 but not for 1900.
    return date.ok();
}

std::optional<CivilTime> parse_civil_time(std::string_view text) {
    CivilTime t;
    char separator = 0;
    int consumed = 0;
    const std::string copy(text);
    const int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &separator,
                                   &t.hour, &t.minute, &t.second, &consumed);
    // %n is not counted among the seven fields; it stores the characters used, 19 for "1995-09-01
    // 20:00:00", so trailing text makes the lengths differ and is refused.
    if (fields != 7 || static_cast<size_t>(consumed) != copy.size()) return std::nullopt;
    if (separator != ' ' && separator != 'T') return std::nullopt;
    if (!valid_date(t.year, t.month, t.day)) return std::nullopt;
    // %2d also takes a sign, so "-1" can arrive here as a negative number.
    if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0) {
        return std::nullopt;
    }
    return t;
}

std::string format_civil_time(const CivilTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

CivilTime host_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 95 and 8 become 1995 and 9.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace pc
