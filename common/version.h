#pragma once

#include <string>
#include <string_view>

namespace common {

// The project's version, as its build names it ("0.1.0").
std::string_view korvax_version();

// What --version prints for a program of the project: its name, the
// project's name and version, and the licence, as GNU programs say them.
std::string version_text(std::string_view program);

// Prints it on standard output: status 0, or 74 (said on standard error) when it could not be written.
int print_version(std::string_view program);

}  // namespace common
