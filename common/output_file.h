#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace common {

// Writes `bytes` as the whole of the file at `path`, made when it is not
// there and written over in place when it is. False with the reason when it
// could not be written completely: a file this call made is removed then,
// and a file that was there before is never removed, whatever it is (a
// device node stays a device node).
bool write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);

// A stream the user reads, such as standard output, that remembers its
// first failed write: closed, on a full device, or a pipe with no reader.
class OutputStream {
public:
    OutputStream(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

    void write(std::string_view text);
    void flush();
    // Flushes what is left; false, said once on `err`, when anything written
    // could not be.
    bool finish(std::FILE* err);

private:
    void note_failure();

    std::FILE* file_;
    std::string name_;
    int error_ = 0;
    bool said_ = false;
};

}  // namespace common
