#pragma once

#include <optional>
#include <string_view>

namespace pc {

// A wall-clock date and time, as the battery-backed clock keeps it.
struct CivilTime {
    int year = 1995;
    int month = 9;
    int day = 1;
    int hour = 20;
    int minute = 0;
    int second = 0;

    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// "YYYY-MM-DD HH:MM:SS" (or with a T between), checked as a real calendar date.
std::optional<CivilTime> parse_civil_time(std::string_view text);
bool valid_date(int year, int month, int day);
CivilTime host_local_time();

}  // namespace pc
