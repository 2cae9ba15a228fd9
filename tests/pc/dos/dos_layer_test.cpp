// The run's own layer over the DOS folder: what the program writes stays in
// it, the folder is only read; what the program sees is the same as when it
// writes into the folder itself. And what stands in its way, said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Settings that differ in one flag only: with true the program's writes land in the DOS folder
// itself, with false they stay in the run's layer. Two machines built from it can so be compared
// line by line.
pc::MachineSettings writing(bool through) {
    pc::MachineSettings settings;
    settings.dos_writes_through = through;
    return settings;
}

// Makes one read from the handle's present position, of at most 256 bytes, so the files used here
// must be shorter than that. It moves the position on. A failed read becomes the text "(error)"
// instead of ending the test, so a failure in just one of two runs shows up as a difference.
std::string read_all(pc::Dos& dos, uint16_t handle) {
    std::array<uint8_t, 256> buffer{};
    const auto got = dos.read_host(handle, buffer);
    return got.ok() ? std::string(buffer.begin(), buffer.begin() + got.value) : "(error)";
}

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What a program sees of a sequence of file operations, as one line each.
std::vector<std::string> program_sees(pc::Machine& m) {
    // Nothing is asserted in here: each outcome, failures included, becomes a line of text, and
    // the caller compares the whole lists. The steps build on one another, so their order matters.
    pc::Dos& dos = m.dos();
    std::vector<std::string> seen;
    // The error's DOS number as text, so that file not found reads as 2.
    const auto result = [](pc::DosError e) { return std::to_string(static_cast<int>(e)); };
    // DOS takes the data from emulated memory, so the text is first copied into a program buffer.
    // That buffer has 64 bytes, and a longer text would not fit.
    const auto write = [&](uint16_t handle, const std::string& text) {
        const pc::FarPtr buffer = m.program_data("buffer", 64);
        m.memory().write_block(buffer, bytes(text));
        return dos.write(handle, buffer, static_cast<uint16_t>(text.size()));
    };

    auto made = dos.create("new.dat");
    seen.push_back("create " + result(made.error));
    seen.push_back("write " + std::to_string(write(made.value, "abc").value));
    // The write left the position after "abc"; without going back to the start, the read would
    // begin there and find nothing.
    dos.seek(made.value, 0, pc::DosSeek::start);
    seen.push_back("read back " + read_all(dos, made.value));
    dos.close(made.value);

    // The folder has this file as old.dat. It is opened in upper case here and in lower case
    // below, and both names must reach the same file.
    auto old = dos.open("OLD.DAT", pc::DosOpenMode::read);
    seen.push_back("old " + read_all(dos, old.value));
    dos.close(old.value);
    old = dos.open("old.dat", pc::DosOpenMode::read_write);
    // A seek answers with the new position: "before" has 6 bytes, so this line reads "seek 6", and
    // the write that follows appends.
    seen.push_back("seek " + std::to_string(dos.seek(old.value, 0, pc::DosSeek::end).value));
    write(old.value, "+more");
    dos.close(old.value);
    // Read through a new handle, which shows that the change belongs to the file and not just to
    // the handle that made it.
    old = dos.open("OLD.DAT", pc::DosOpenMode::read);
    seen.push_back("old now " + read_all(dos, old.value));
    dos.close(old.value);

    // Deleted by a shell command, while the removal two lines down calls DOS directly. In the
    // layered run the host's old.dat is still in the folder, so the layer has to hide it for the
    // open and the remove that follow.
    seen.push_back("del old " + std::to_string(pc::crt_system(m, "del old.dat")));
    seen.push_back("open gone " + result(dos.open("OLD.DAT", pc::DosOpenMode::read).error));
    seen.push_back("remove gone " + result(dos.remove("OLD.DAT")));
    // A file made anew after its deletion must be empty; in the layered run "before" must not show
    // through from the folder.
    made = dos.create("OLD.DAT");
    seen.push_back("made again " + result(made.error) + " " + read_all(dos, made.value));
    dos.close(made.value);

    // Refused in both runs, though a layer could take the change without touching the folder: the
    // program must get the same answer either way.
    seen.push_back("create read-only " + result(dos.create("KEEP.RO").error));
    seen.push_back("write read-only " + result(dos.open("KEEP.RO", pc::DosOpenMode::write).error));
    seen.push_back("remove read-only " + result(dos.remove("KEEP.RO")));
    old = dos.open("KEEP.RO", pc::DosOpenMode::read);
    seen.push_back("read read-only " + read_all(dos, old.value));
    dos.close(old.value);
    // The refused opens and creates above are never closed, so a handle left behind by one of them
    // in one run only would make the lists differ.
    seen.push_back("handles " + std::to_string(dos.open_handle_count()));
    return seen;
}

void put_folder(const test::TempDir& dir) {
    dir.write("old.dat", std::string("before"));
    dir.write("KEEP.RO", std::string("kept"));
    dir.make_read_only("KEEP.RO");
}

TEST(DosLayer, TheProgramSeesTheSameAsWhenItWritesIntoTheFolderAndTheFolderStaysAsItWas) {
    test::TestMachine layered({}, writing(false));
    test::TestMachine through({}, writing(true));
    put_folder(layered.dir);
    put_folder(through.dir);
    const std::vector<std::string> seen = program_sees(layered.machine);
    EXPECT_EQ(seen, program_sees(through.machine));
    // Equal lists could still be wrong in the same way, so four lines are also held to their text.
    // The indexes follow the order of the push_back calls in program_sees; a line added there
    // shifts them.
    EXPECT_EQ(seen[2], "read back abc");
    EXPECT_EQ(seen[5], "old now before+more");
    EXPECT_EQ(seen[6], "del old 0");
    EXPECT_EQ(seen[7], "open gone 2");  // file not found

    // The folder written through has the program's files; the layered one is as it was.
    EXPECT_EQ(through.dir.read("NEW.DAT"), bytes("abc"));
    // Removed, then made again with nothing written, so neither "before" nor "+more" is left.
    EXPECT_TRUE(through.dir.read("OLD.DAT").empty());
    EXPECT_FALSE(layered.dir.exists("NEW.DAT"));
    // Case matters here: put_folder wrote old.dat, so an OLD.DAT could only come from the program.
    EXPECT_FALSE(layered.dir.exists("OLD.DAT"));
    EXPECT_EQ(layered.dir.read("old.dat"), bytes("before"));
    EXPECT_EQ(layered.dir.read("KEEP.RO"), bytes("kept"));
    // The layer holds them for the run, and not after it.
    pc::Dos& dos = layered.machine.dos();
    EXPECT_EQ(dos.written_file("NEW.DAT"), bytes("abc"));
    layered.machine.end_program();
    EXPECT_FALSE(dos.written_file("NEW.DAT").has_value());
    // The end of the program drops its deletions as well as its files, so the folder's own file
    // can be seen again.
    const auto reopened = dos.open("OLD.DAT", pc::DosOpenMode::read);
    EXPECT_EQ(read_all(dos, reopened.value), "before");
    dos.close(reopened.value);
}

// The files a board is given are there for every program it runs, the next as the first.
TEST(DosLayer, AGivenFileOutlastsTheProgramsWrites) {
    pc::MachineSettings settings = writing(false);
    settings.dos_files = {{"GIVEN.DAT", bytes("given")}};
    test::TestMachine t({}, settings);
    pc::Dos& dos = t.machine.dos();
    const auto made = dos.create("OTHER.DAT");
    ASSERT_TRUE(made.ok());
    dos.close(made.value);
    t.machine.end_program();
    EXPECT_FALSE(dos.written_file("OTHER.DAT").has_value());
    EXPECT_EQ(dos.written_file("GIVEN.DAT"), bytes("given"));
}

// A name with another link outside the folder: written through, the outside
// file would change too, so DOS refuses it; the layer takes it as any other.
TEST(DosLayer, AFileWithOtherNamesIsNeverWrittenThrough) {
    for (const bool through : {true, false}) {
        test::TestMachine t({}, writing(through));
        test::TempDir outside;
        outside.write("notes.txt", std::string("the user's own notes"));
        // Both names stand for one file on the host, so a write in place through SOUND.CFG would
        // change notes.txt.
        fs::create_hard_link(outside.path() / "notes.txt", t.dir.path() / "SOUND.CFG");
        pc::Dos& dos = t.machine.dos();
        const auto made = dos.create("SOUND.CFG");
        EXPECT_EQ(made.ok(), !through) << through;
        if (made.ok()) dos.close(made.value);
        EXPECT_EQ(dos.open("SOUND.CFG", pc::DosOpenMode::write).ok(), !through) << through;
        // The open above keeps no handle to close by itself, so all are closed before the outside
        // file is checked.
        dos.close_all();
        EXPECT_EQ(outside.read("notes.txt"), bytes("the user's own notes")) << through;
        if (through) {
            // Both the create and the open were refused, yet one message is expected.
            ASSERT_EQ(t.host.diagnostics.size(), 1u);
            EXPECT_NE(t.host.diagnostics[0].find("SOUND.CFG has other names (hard links)"), std::string::npos);
        }
    }
}

// What stands in the program's way is said once, with what to do; the
// program's own answer (the DOS error) is as before.
TEST(DosLayer, WhatStandsInTheWayIsSaidWithWhatToDo) {
    struct Case {
        const char* what;
        // Puts the obstacle into the folder; act then runs into it and returns the DOS error.
        std::function<void(const test::TempDir&)> make;
        std::function<pc::DosError(pc::Dos&)> act;
        pc::DosError error;
        // A part of the message that must be found in it, not the whole text.
        std::string said;
        bool through = false;
        bool only_without_root = false;
    };
    // These return the error and drop the handle, which will do because each case is refused; the
    // handle count checked in the loop confirms that none stays open.
    const auto create = [](pc::Dos& dos) { return dos.create("SOUND.CFG").error; };
    const auto open_object = [](pc::Dos& dos) { return dos.open("KORVAX.001", pc::DosOpenMode::read).error; };
    const std::vector<Case> cases = {
        {"a folder", [](const test::TempDir& d) { fs::create_directory(d.path() / "SOUND.CFG"); }, create,
         pc::DosError::access_denied, "SOUND.CFG is a folder, not a file: DOS neither opens it nor makes a file of its "
                                      "name (move it out of the folder)"},
        {"a FIFO", [](const test::TempDir& d) { ::mkfifo((d.path() / "SOUND.CFG").c_str(), 0644); }, create,
         pc::DosError::access_denied, "SOUND.CFG is a FIFO, not a file"},
        {"a read-only file",
         [](const test::TempDir& d) {
             d.write("SOUND.CFG", Bytes{1, 2, 3});
             d.make_read_only("SOUND.CFG");
         },
         create, pc::DosError::access_denied,
         "SOUND.CFG is read-only: DOS does not write it or remove it, and the program reads what it holds (make it "
         "writable, or remove it)"},
        {"a link in a loop",
         [](const test::TempDir& d) {
             // The first link is made before its target exists, which the host allows; the second
             // closes the loop.
             fs::create_symlink("KORVAX.002", d.path() / "KORVAX.001");
             fs::create_symlink("KORVAX.001", d.path() / "KORVAX.002");
         },
         open_object, pc::DosError::access_denied, "KORVAX.001 is a link that leads round in a loop"},
        {"an absolute link inside",
         [](const test::TempDir& d) {
             d.write("object.txt", std::string("1,"));
             // The target lies inside the folder, so it is the absolute path alone that gets the
             // link refused.
             fs::create_symlink(d.path() / "object.txt", d.path() / "KORVAX.001");
         },
         open_object, pc::DosError::access_denied,
         "KORVAX.001 is a link by an absolute path; DOS follows only relative links that stay inside the folder"},
        {"an unreadable file",
         [](const test::TempDir& d) {
             d.write("KORVAX.001", std::string("1,"));
             fs::permissions(d.path() / "KORVAX.001", fs::perms::none);
         },
         open_object, pc::DosError::access_denied, "KORVAX.001 cannot be read (Permission denied)", false, true},
        {"a read-only folder, written through",
         [](const test::TempDir& d) {
             // Without write permission the folder can still be listed and entered, but no file
             // can be made in it.
             fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         create, pc::DosError::access_denied, " cannot be written (Permission denied): the program could not make "
                                              "SOUND.CFG there", true, true},
    };
    for (const Case& c : cases) {
        if (c.only_without_root && ::geteuid() == 0) continue;  // root reads and writes whatever the modes say
        // A new machine for each case, so that the messages counted below come from this case
        // alone.
        test::TestMachine t({}, writing(c.through));
        c.make(t.dir);
        pc::Dos& dos = t.machine.dos();
        EXPECT_EQ(c.act(dos), c.error) << c.what;
        c.act(dos);  // said once
        // An ASSERT, since the next line reads the first message and there must be one.
        ASSERT_EQ(t.host.diagnostics.size(), 1u) << c.what;
        EXPECT_NE(t.host.diagnostics[0].find(c.said), std::string::npos) << c.what << ": " << t.host.diagnostics[0];
        EXPECT_EQ(dos.open_handle_count(), 0) << c.what;
        // Gives back the write permission that the read-only folder case took away; without it the
        // entries in the folder could not be removed.
        fs::permissions(t.dir.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

}  // namespace
