/*
 * Checks the DOS side of a machine three ways: file calls on names, links and permissions, the
 * command interpreter's delete, and the time and date services. Each test builds its own machine
 * over a temporary host folder, acts through pc::Dos, crt_system or the dos_ clock functions, then
 * compares the DOS answer with what the host folder holds. Tests that expect DOS to have changed
 * that folder ask for write-through settings. The test host collects printed output and
 * diagnostics, so what is said is checked as well as what is done.
 */
#include "pc/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "crt/crt.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/test_machine.h"

namespace {

// Machine time is counted in picoseconds; 64 bits are needed, as 90 seconds is already 90 000 000
// 000 000.
constexpr int64_t second = pc::ps_per_second;

// A machine whose DOS writes into its folder itself, as --dir-writes runs it.
pc::MachineSettings writing_through() {
    pc::MachineSettings settings;
    settings.dos_writes_through = true;
    return settings;
}

TEST(DosFiles, NamesMatchWhateverTheirCase) {
    test::TestMachine t;
    t.dir.write("KORVAX.004", "picture");
    t.dir.write("readme.txt", "text");
    pc::Dos& dos = t.machine.dos();
    // On a case-sensitive host only the second spelling is the name on disk, so the others pass
    // only if DOS compares names without regard to case. README.TXT below tries the opposite way,
    // a lower-case host name asked for in capitals.
    for (const char* name : {"korvax.004", "KORVAX.004", "Korvax.004"}) {
        const auto opened = dos.open(name, pc::DosOpenMode::read);
        ASSERT_TRUE(opened.ok()) << name;
        dos.close(opened.value);
    }
    EXPECT_TRUE(dos.open("README.TXT", pc::DosOpenMode::read).ok());
    EXPECT_EQ(dos.open("korvax.005", pc::DosOpenMode::read).error, pc::DosError::file_not_found);
}

TEST(DosFiles, CreatingGivesAnUpperCaseNameAndReusesAnExistingFileOfAnyCase) {
    test::TestMachine t({}, writing_through());
    pc::Dos& dos = t.machine.dos();
    auto created = dos.create("sound.cfg");
    ASSERT_TRUE(created.ok());
    dos.close(created.value);
    EXPECT_TRUE(t.dir.exists("SOUND.CFG"));

    // The file is put there after the machine was built, so DOS has to find names added to the
    // folder while it runs.
    t.dir.write("other.dat", "old contents");
    created = dos.create("OTHER.DAT");
    ASSERT_TRUE(created.ok());
    dos.close(created.value);
    EXPECT_TRUE(t.dir.read("other.dat").empty());  // truncated in place
    // A create that matched case exactly would leave two host files that are one name to DOS.
    EXPECT_FALSE(t.dir.exists("OTHER.DAT"));
}

// The host lets root write whatever the mode bits say, so the refusal has to come from DOS looking
// at the bits itself.
TEST(DosFiles, AFileWithoutWritePermissionIsReadOnlyEvenToRoot) {
    test::TestMachine t;
    t.dir.write("SOUND.CFG", std::vector<uint8_t>{1, 2, 3});
    t.dir.make_read_only("SOUND.CFG");
    pc::Dos& dos = t.machine.dos();
    EXPECT_EQ(dos.create("SOUND.CFG").error, pc::DosError::access_denied);
    EXPECT_EQ(dos.open("SOUND.CFG", pc::DosOpenMode::write).error, pc::DosError::access_denied);
    // On a POSIX host, deleting depends on the folder's permissions, not the file's; the host
    // alone would let this through.
    EXPECT_EQ(dos.remove("SOUND.CFG"), pc::DosError::access_denied);
    EXPECT_TRUE(dos.open("SOUND.CFG", pc::DosOpenMode::read).ok());
    // Creating truncates, so a refusal that came too late would show here as an empty file.
    EXPECT_EQ(t.dir.read("SOUND.CFG").size(), 3u);
}

TEST(DosFiles, NothingOutsideTheCurrentDirectoryCanBeNamed) {
    test::TestMachine t;
    pc::Dos& dos = t.machine.dos();
    // Besides paths, drives, wildcards and dot names, the list breaks the 8.3 limits: TOOLONGNAME
    // has 11 characters where 8 fit, and TOOL has 4 where 3 fit.
    for (const char* name :
         {"..\\x.txt", "../x.txt", "C:X.TXT", "\\X.TXT", "*.*", "A?.TXT", "", ".", "..", "TOOLONGNAME.TXT", "A.TOOL"}) {
        EXPECT_FALSE(pc::Dos::valid_name(name)) << name;
        EXPECT_FALSE(dos.create(name).ok()) << name;
    }
    EXPECT_TRUE(pc::Dos::valid_name("SOUND.CFG"));
    EXPECT_TRUE(pc::Dos::valid_name("A"));
}

// Links that lead out of the folder are refused whatever the program does
// with them: the file outside keeps its bytes, the link stays as it was.
TEST(DosFiles, LinksThatLeadOutOfTheFolderAreNeitherFollowedNorRemoved) {
    test::TestMachine t;
    test::TempDir outside;
    outside.write("victim.txt", "precious");
    namespace fs = std::filesystem;
    fs::create_symlink(outside.path() / "victim.txt", t.dir.path() / "SOUND.CFG");
    // A relative target is resolved from the link's own folder, so this reaches the victim only
    // while both temporary folders share a parent.
    fs::create_symlink("../" / outside.path().filename() / "victim.txt", t.dir.path() / "KORVAX.001");
    // Nothing exists at the target yet: a create that followed the link would make made.txt
    // outside.
    fs::create_symlink(outside.path() / "made.txt", t.dir.path() / "KORVAX.002");  // dangling
    pc::Dos& dos = t.machine.dos();

    EXPECT_EQ(dos.create("SOUND.CFG").error, pc::DosError::access_denied);
    EXPECT_EQ(dos.open("SOUND.CFG", pc::DosOpenMode::read_write).error, pc::DosError::access_denied);
    EXPECT_EQ(dos.open("KORVAX.001", pc::DosOpenMode::read).error, pc::DosError::access_denied);
    EXPECT_EQ(dos.create("korvax.002").error, pc::DosError::access_denied);
    EXPECT_EQ(pc::crt_system(t.machine, "del sound.cfg"), 1);
    EXPECT_EQ(dos.remove("KORVAX.001"), pc::DosError::access_denied);
    // A refused call must not keep a handle.
    EXPECT_EQ(dos.open_handle_count(), 0);

    EXPECT_EQ(outside.read("victim.txt"), std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_FALSE(outside.exists("made.txt"));
    for (const char* name : {"SOUND.CFG", "KORVAX.001", "KORVAX.002"}) {
        // is_symlink looks at the link itself; an existence check would follow it and fail for the
        // dangling KORVAX.002.
        EXPECT_TRUE(fs::is_symlink(t.dir.path() / name)) << name;
    }
    EXPECT_EQ(fs::read_symlink(t.dir.path() / "SOUND.CFG"), outside.path() / "victim.txt");
    // Each link is said once on the host's error stream, by its name.
    ASSERT_EQ(t.host.diagnostics.size(), 3u);
    // Six refused calls on three links give three messages, in the order the links were first met.
    EXPECT_NE(t.host.diagnostics[0].find("SOUND.CFG is a link that leads out of the DOS folder"), std::string::npos);
}

TEST(DosFiles, OnlyRegularFilesOpenAndLinksInsideTheFolderAreFollowed) {
    test::TestMachine t({}, writing_through());
    namespace fs = std::filesystem;
    t.dir.write("real.dat", "inside");
    fs::create_symlink("real.dat", t.dir.path() / "KORVAX.003");
    fs::create_directory(t.dir.path() / "KORVAX.004");
    // Opening a FIFO for reading normally blocks until a writer comes, so DOS must learn the
    // entry's type without such an open, or this test would hang.
    ASSERT_EQ(::mkfifo((t.dir.path() / "KORVAX.005").c_str(), 0666), 0);
    pc::Dos& dos = t.machine.dos();

    const auto opened = dos.open("KORVAX.003", pc::DosOpenMode::read);
    ASSERT_TRUE(opened.ok());
    std::array<uint8_t, 6> bytes{};
    EXPECT_EQ(dos.read_host(opened.value, bytes).value, 6);
    dos.close(opened.value);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inside");
    // A FIFO or a folder is no file to DOS, and none is waited on or written over.
    EXPECT_EQ(dos.open("KORVAX.005", pc::DosOpenMode::read).error, pc::DosError::file_not_found);
    // The two errors differ on purpose: there is no such file to open, yet the name is taken, so
    // none can be created.
    EXPECT_EQ(dos.create("KORVAX.005").error, pc::DosError::access_denied);
    EXPECT_EQ(dos.create("KORVAX.004").error, pc::DosError::access_denied);
    EXPECT_EQ(dos.open("KORVAX.004", pc::DosOpenMode::read).error, pc::DosError::file_not_found);
    // Removing a link inside the folder takes the link away, not what it names.
    EXPECT_EQ(dos.remove("KORVAX.003"), pc::DosError::none);
    EXPECT_FALSE(fs::is_symlink(t.dir.path() / "KORVAX.003"));
    EXPECT_TRUE(t.dir.exists("real.dat"));
    // Each entry that is no file is said once, as what it is.
    ASSERT_EQ(t.host.diagnostics.size(), 2u);
    // The FIFO comes first because it was tried first; the link that stays inside the folder
    // causes no message.
    EXPECT_EQ(t.host.diagnostics[0], "korvax: " + (t.dir.path() / "KORVAX.005").string() +
                                         " is a FIFO, not a file: DOS neither opens it nor makes a file of its name "
                                         "(move it out of the folder)");
    EXPECT_NE(t.host.diagnostics[1].find("KORVAX.004 is a folder, not a file"), std::string::npos);
}

TEST(DosFiles, TheFolderItselfMayBeALink) {
    test::TempDir real;
    test::TempDir links;
    real.write("KORVAX.001", "object");
    std::filesystem::create_directory_symlink(real.path(), links.path() / "dos");
    test::TestHost host;
    pc::VirtualClock clock;
    pc::MachineSettings settings = writing_through();
    // The folder DOS is given is itself a link. Whether a file lies inside must be judged against
    // the folder it resolves to, or each file here would seem to lead out.
    settings.dos_directory = links.path() / "dos";
    pc::Machine m(settings, clock, host);
    const auto opened = m.dos().open("KORVAX.001", pc::DosOpenMode::read);
    EXPECT_TRUE(opened.ok());
    m.dos().close(opened.value);
    const auto created = m.dos().create("SOUND.CFG");
    ASSERT_TRUE(created.ok());
    m.dos().close(created.value);
    EXPECT_TRUE(real.exists("SOUND.CFG"));
}

TEST(CommandInterpreter, DelRemovesOnePlainNameAndRefusesPathsDrivesAndWildcards) {
    test::TestMachine t({}, writing_through());
    t.dir.write("SOUND.CFG", "x");
    t.dir.write("KEEP.ME", "x");
    pc::Machine& m = t.machine;

    // KEEP.ME must outlast the whole table: the wildcard, drive, path and switch rows each name or
    // match it. /p counts as a parameter of its own, hence "Too many parameters".
    const struct {
        const char* command;
        int status;
        const char* says;
    } cases[] = {
        {"del *.*", 1, "Invalid file name\n"},
        {"del ?EEP.ME", 1, "Invalid file name\n"},
        {"del C:KEEP.ME", 1, "Invalid file name\n"},
        {"del ..\\KEEP.ME", 1, "Invalid file name\n"},
        {"del /p KEEP.ME", 1, "Too many parameters\n"},
        {"del", 1, "Required parameter missing\n"},
        {"format c:", 1, "Bad command or file name\n"},
        {"del missing.txt", 1, "File not found\n"},
        {"del sound.cfg", 0, ""},
    };
    for (const auto& c : cases) {
        // Output adds up across commands, so it is emptied for each row to be compared alone.
        t.host.output.clear();
        EXPECT_EQ(pc::crt_system(m, c.command), c.status) << c.command;
        EXPECT_EQ(t.host.output, c.says) << c.command;
    }
    EXPECT_FALSE(t.dir.exists("SOUND.CFG"));
    EXPECT_TRUE(t.dir.exists("KEEP.ME"));

    t.dir.make_read_only("KEEP.ME");
    EXPECT_EQ(pc::crt_system(m, "ERASE keep.me"), 1);
    EXPECT_TRUE(t.dir.exists("KEEP.ME"));
}

TEST(DosClock, FollowsTheBiosTickCount) {
    pc::MachineSettings settings;
    settings.start_time = {1995, 9, 1, 20, 0, 0};
    test::TestMachine t({}, settings);
    pc::Machine& m = t.machine;
    pc::DosTime time = pc::dos_get_time(m);
    EXPECT_EQ(time.hour, 20);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.second, 0);

    m.wait_until(90 * second);
    time = pc::dos_get_time(m);
    // Hundredths since midnight; 20:01:30 gives 7 209 000, and the margin of 6 is just over one
    // tick.
    const int hundredths = ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
    EXPECT_NEAR(hundredths, (20 * 3600 + 90) * 100, 6);  // the clock moves a tick (5.5 hundredths) at a time

    // Setting the time moves the tick count; reading straight back gives it.
    ASSERT_TRUE(pc::dos_set_time(m, {7, 8, 9, 0}));
    time = pc::dos_get_time(m);
    EXPECT_EQ(time.hour, 7);
    EXPECT_EQ(time.minute, 8);
    // The time read back may be late by part of a tick but not early: 7:08:08.97 would be nearer
    // than a tick and still fail here.
    EXPECT_EQ(time.second, 9);
    EXPECT_LT(time.hundredths, 6);  // a tick is 5.5 hundredths
    EXPECT_FALSE(pc::dos_set_time(m, {24, 0, 0, 0}));
}

TEST(DosClock, RefusesDatesOutside1980To2099AndTheTimeIsStillSet) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const pc::DosDate before = pc::dos_get_date(m);
    ASSERT_TRUE(pc::dos_set_time(m, {23, 59, 59, 0}));
    EXPECT_FALSE(pc::dos_set_date(m, 1924, 12, 31));
    EXPECT_FALSE(pc::dos_set_date(m, 2100, 1, 1));
    // The year is in range, but 1995 is no leap year, so the day has to be checked against its
    // month.
    EXPECT_FALSE(pc::dos_set_date(m, 1995, 2, 29));
    const pc::DosDate after = pc::dos_get_date(m);
    EXPECT_EQ(after.year, before.year);
    EXPECT_EQ(after.day, before.day);
    // The refused dates must leave the clock as set; no machine time is waited for, so midnight
    // does not come.
    EXPECT_EQ(pc::dos_get_time(m).hour, 23);

    ASSERT_TRUE(pc::dos_set_date(m, 1995, 12, 31));
    const pc::DosDate set = pc::dos_get_date(m);
    EXPECT_EQ(set.year, 1995);
    EXPECT_EQ(set.month, 12);
    EXPECT_EQ(set.day, 31);
    // The weekday is worked out from the date, not passed in, and counts from Sunday as 0.
    EXPECT_EQ(set.day_of_week, 0);  // a Sunday
}

}  // namespace
