#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace common {

// A file's whole contents, or nothing with the reason ("No such file or
// directory", "a folder, not a file") in `error`.
std::optional<std::vector<uint8_t>> read_input_file(const std::filesystem::path& path, std::string& error);

}  // namespace common
