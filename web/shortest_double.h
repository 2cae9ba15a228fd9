#pragma once

#include <charconv>

namespace web {

// What std::to_chars(first, last, value) writes for a double: the fewest
// digits that read back as the same value, in fixed or scientific notation,
// whichever is shorter (fixed on a tie). For a C++ library without it.
std::to_chars_result shortest_to_chars(char* first, char* last, double value);

}  // namespace web
