/*
 * Each target's input bytes go into a temporary folder that the emulated machine uses as its DOS
 * directory, so the program's own loaders open them by name. A broken rule aborts the process.
 * After a step, the leak checks run only if it returned normally; the machine is then kept as it
 * stands or cleared.
 */
#include "fuzz/fuzz_board.h"

#include <cstdio>
#include <fstream>

#include "pc/dos/dos.h"

namespace fuzz {

void broken(std::string_view what) {
    std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

Folder::Folder() {
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (base / "korvax-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the path is taken from pattern only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) broken("no folder for the input");
    path_ = pattern;
}

Folder::~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void Folder::put(const std::string& name, std::span<const uint8_t> bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) broken("cannot write the input file");
}

namespace {
pc::MachineSettings in_folder(pc::MachineSettings settings, const Folder& folder) {
    settings.dos_directory = folder.path();
    return settings;
}
}  // namespace

// folder_ is declared before machine_, so it already exists when its path goes into the settings.
Board::Board(pc::MachineSettings settings) : machine_(in_folder(std::move(settings), folder_), clock_, host_) {}

bool Board::after_input(bool returned, bool keep) {
    if (returned) {
        check(machine_.far_heap().blocks_in_use() == settled_blocks_, "a far-heap block was left behind");
        check(machine_.dos().open_handle_count() == 0, "a file was left open");
        if (keep) return true;
    }
    machine_.end_program();
    // Ending the program takes the kit's blocks away too, so the count expected after the next
    // input falls back to zero until settle() is called again.
    settled_blocks_ = 0;
    return false;
}

}  // namespace fuzz
