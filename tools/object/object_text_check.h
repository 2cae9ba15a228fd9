#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Where an object file holds a byte of 128 or more at a number: the intro's
// reader takes any such byte as the end of the number, as a comma, so a
// damaged file is still read, into numbers nobody wrote. One line per such
// byte ("line 12: ..."), for the tools to warn with; the reader itself keeps
// its grammar.
std::vector<std::string> high_byte_warnings(std::string_view object_text);

}  // namespace tools
