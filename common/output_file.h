#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace common {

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
