#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "common/output_writer.h"
#include "fuzz/fuzz_board.h"

namespace fuzz {

// A converter's output written as a tool writes it, over the file that was
// there: the file then holds exactly those bytes, and nothing is left beside it.
inline void check_written_output(const Folder& folder, std::span<const uint8_t> bytes) {
    const std::filesystem::path path = folder.path() / "written.out";
    folder.put("written.out", std::vector<uint8_t>{'o', 'l', 'd'});
    std::string error;
    check(common::write_output_file(path, bytes, error), "the common writer failed on a converted output");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    check(read.size() == bytes.size() && std::equal(read.begin(), read.end(), bytes.begin()),
          "a written output reads back otherwise");
    check(!std::filesystem::exists(path.string() + ".partial"), "a partial was left behind");
}

}  // namespace fuzz
