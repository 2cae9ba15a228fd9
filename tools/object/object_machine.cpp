/*
 * Runs the intro's own object reader inside an emulated PC and keeps that PC alive for as long as
 * the mesh is wanted. The file's bytes are read from the host first and handed to the PC under the
 * name the reader asks for. A successful load is paired with a release when the ObjectMachine is
 * destroyed, so it must outlive every use of the mesh.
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

// The PC is built on the clock and the link; members are destroyed in reverse order, so it goes
// before both.
struct ObjectMachine::Parts {
    pc::VirtualClock clock;
    std::unique_ptr<common::StreamHostLink> link;
    std::unique_ptr<pc::Pc> pc;
    bool loaded = false;
};

ObjectMachine::ObjectMachine() : parts_(std::make_unique<Parts>()) {}

ObjectMachine::~ObjectMachine() {
    // Without a successful load there is no mesh to release, and pc may still be null.
    if (parts_->loaded) {
        parts_->pc->run([](pc::Cpu& m) {
            korvax::release_object(m);
            return 0;
        });
    }
}

int ObjectMachine::load(const std::filesystem::path& object_file, std::FILE* console) {
    std::ifstream text_file(object_file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(text_file), std::istreambuf_iterator<char>()};
    // Catches a file that did not open; an empty one passes and is left to the reader to judge.
    if (!text_file || text_file.bad()) {
        std::fprintf(console, "cannot read %s\n", object_file.c_str());
        return 1;
    }
    for (const std::string& warning : high_byte_warnings(text)) {
        std::fprintf(console, "%s: %s\n", object_file.c_str(), warning.c_str());
    }
    // The reader finds the file under the program's name for it in the run's own layer.
    pc::MachineSettings settings;
    settings.dos_directory.clear();
    settings.dos_files = {{"KORVAX.001", std::vector<uint8_t>(text.begin(), text.end())}};
    parts_->link = std::make_unique<common::StreamHostLink>(stdin, console, stderr);
    parts_->pc = std::make_unique<pc::Pc>(settings, parts_->clock, *parts_->link);
    const int status = parts_->pc->run([](pc::Cpu& m) { return korvax::load_object(m, "KORVAX.001"); });
    parts_->loaded = status == 0;
    return status;
}

}  // namespace tools
