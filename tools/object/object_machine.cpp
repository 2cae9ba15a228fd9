/*
 * Loads an object file through the emulated PC's own reader. load copies the file into a fresh
 * temporary folder, prints warnings about its bytes, builds the PC with that folder as its DOS
 * directory and runs load_object on it. The destructor undoes this in turn, releasing the object
 * inside the PC before deleting the folder.
 */
#include "tools/object/object_machine.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/stream_host_link.h"
#include "pc/host_face.h"
#include "tools/object/object_text_check.h"
#include "vector/object_file.h"

namespace tools {

namespace {
// The reader works on a DOS directory: the file is copied into a folder of
// its own under the program's name for it.
std::filesystem::path make_folder() {
    // mkdtemp writes the chosen name over the X's, so it needs this writable string; an empty path
    // tells load that it failed.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvax-object-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}
}  // namespace

// The order of members matters: they are destroyed last to first, so pc goes before the link and
// clock it was built on.
struct ObjectMachine::Parts {
    std::filesystem::path folder;
    pc::VirtualClock clock;
    std::unique_ptr<common::StreamHostLink> link;
    std::unique_ptr<pc::Pc> pc;
    bool loaded = false;
};

ObjectMachine::ObjectMachine() : parts_(std::make_unique<Parts>()) {}

ObjectMachine::~ObjectMachine() {
    if (parts_->loaded) {
        parts_->pc->run([](pc::Cpu& m) {
            korvax::release_object(m);
            return 0;
        });
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!parts_->folder.empty()) std::filesystem::remove_all(parts_->folder, ignored);
}

int ObjectMachine::load(const std::filesystem::path& object_file, std::FILE* console) {
    parts_->folder = make_folder();
    std::error_code error;
    if (parts_->folder.empty() || !std::filesystem::copy_file(object_file, parts_->folder / "KORVAX.001", error)) {
        std::fprintf(console, "cannot read %s\n", object_file.c_str());
        return 1;
    }
    std::ifstream text_file(object_file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(text_file), std::istreambuf_iterator<char>()};
    for (const std::string& warning : high_byte_warnings(text)) {
        std::fprintf(console, "%s: %s\n", object_file.c_str(), warning.c_str());
    }
    pc::MachineSettings settings;
    settings.dos_directory = parts_->folder;
    parts_->link = std::make_unique<common::StreamHostLink>(stdin, console, stderr);
    parts_->pc = std::make_unique<pc::Pc>(settings, parts_->clock, *parts_->link);
    const int status = parts_->pc->run([](pc::Cpu& m) { return korvax::load_object(m, "KORVAX.001"); });
    // Set only on success, so the destructor does not release an object that was never read.
    parts_->loaded = status == 0;
    return status;
}

}  // namespace tools
