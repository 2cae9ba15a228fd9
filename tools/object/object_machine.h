#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace tools {

// A small emulated PC that has read one object file into the program's mesh,
// with the program's own reader, so a tool sees exactly what the intro would
// see. What the reader prints (a refusal) goes to `console`, and so does a
// warning for every byte of 128 or more that the reader takes for the end of
// a number (tools/object/object_text_check.h).
class ObjectMachine {
public:
    ObjectMachine();
    ~ObjectMachine();
    ObjectMachine(const ObjectMachine&) = delete;
    ObjectMachine& operator=(const ObjectMachine&) = delete;

    // 0 when the file was read into the mesh; otherwise the program's exit status.
    int load(const std::filesystem::path& object_file, std::FILE* console);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tools
