#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "pc/core/clock.h"
#include "pc/core/fault.h"
#include "pc/core/host_link.h"
#include "pc/machine.h"

// What every fuzzing target shares: a folder for the input file and one
// emulated PC built once and reused for every input, so that an input costs
// what the reader does with it, not the building of a machine.
namespace fuzz {

// Stops the process so that the fuzzer keeps the input: a rule the reader must
// keep was broken (a block or a file left behind, a value out of its range).
[[noreturn]] void broken(std::string_view what);

inline void check(bool holds, std::string_view what) {
    if (!holds) broken(what);
}

// A host that keeps nothing: the program's text and diagnostics go nowhere.
class QuietHost final : public pc::HostLink {
public:
    void console_write(std::string_view) override {}
    int console_read() override { return -1; }
    void diagnostic(std::string_view) override {}
};

// A folder of the process's own, on a memory file system where there is one.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The input as the file `name` of the folder.
    void put(const std::string& name, std::span<const uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

// One machine for a whole fuzzing run.
class Board {
public:
    explicit Board(pc::MachineSettings settings = {});

    pc::Machine& machine() { return machine_; }
    const Folder& folder() const { return folder_; }

    // Runs one step of the program on the input; the runtime's exit ends it
    // as it ends the program. True when the step returned normally.
    template <typename Step>
    bool run(Step step) {
        try {
            step(machine_);
            return true;
        } catch (const pc::ProgramExit&) {
            return false;
        }
    }

    // What is in use before an input (the sound kit's own blocks, say): an
    // input that returns must leave exactly this.
    void settle() { settled_blocks_ = machine_.far_heap().blocks_in_use(); }

    // After an input whose step returned and released what it held: nothing
    // may be left of it, and with `keep` the libraries stay as they stand.
    // Otherwise, and after an exit, everything the program left is taken
    // away, the libraries too; false then, so that the next input sets them
    // up again.
    bool after_input(bool returned, bool keep = false);

private:
    Folder folder_;
    QuietHost host_;
    pc::VirtualClock clock_;
    pc::Machine machine_;
    uint32_t settled_blocks_ = 0;
};

}  // namespace fuzz
