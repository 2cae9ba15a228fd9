#include "pc/dos/dos.h"

#include <gtest/gtest.h>

#include <array>

#include "crt/crt.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

TEST(DosFiles, NamesMatchWhateverTheirCase) {
    test::TestMachine t;
    t.dir.write("KORVAX.004", "picture");
    t.dir.write("readme.txt", "text");
    pc::Dos& dos = t.machine.dos();
    for (const char* name : {"korvax.004", "KORVAX.004", "Korvax.004"}) {
        const auto opened = dos.open(name, pc::DosOpenMode::read);
        ASSERT_TRUE(opened.ok()) << name;
        dos.close(opened.value);
    }
    EXPECT_TRUE(dos.open("README.TXT", pc::DosOpenMode::read).ok());
    EXPECT_EQ(dos.open("korvax.005", pc::DosOpenMode::read).error, pc::DosError::file_not_found);
}

TEST(DosFiles, CreatingGivesAnUpperCaseNameAndReusesAnExistingFileOfAnyCase) {
    test::TestMachine t;
    pc::Dos& dos = t.machine.dos();
    auto created = dos.create("sound.cfg");
    ASSERT_TRUE(created.ok());
    dos.close(created.value);
    EXPECT_TRUE(t.dir.exists("SOUND.CFG"));

    t.dir.write("other.dat", "old contents");
    created = dos.create("OTHER.DAT");
    ASSERT_TRUE(created.ok());
    dos.close(created.value);
    EXPECT_TRUE(t.dir.read("other.dat").empty());  // truncated in place
    EXPECT_FALSE(t.dir.exists("OTHER.DAT"));
}

TEST(DosFiles, AFileWithoutWritePermissionIsReadOnlyEvenToRoot) {
    test::TestMachine t;
    t.dir.write("SOUND.CFG", std::vector<uint8_t>{1, 2, 3});
    t.dir.make_read_only("SOUND.CFG");
    pc::Dos& dos = t.machine.dos();
    EXPECT_EQ(dos.create("SOUND.CFG").error, pc::DosError::access_denied);
    EXPECT_EQ(dos.open("SOUND.CFG", pc::DosOpenMode::write).error, pc::DosError::access_denied);
    EXPECT_EQ(dos.remove("SOUND.CFG"), pc::DosError::access_denied);
    EXPECT_TRUE(dos.open("SOUND.CFG", pc::DosOpenMode::read).ok());
    EXPECT_EQ(t.dir.read("SOUND.CFG").size(), 3u);
}

TEST(DosFiles, NothingOutsideTheCurrentDirectoryCanBeNamed) {
    test::TestMachine t;
    pc::Dos& dos = t.machine.dos();
    for (const char* name :
         {"..\\x.txt", "../x.txt", "C:X.TXT", "\\X.TXT", "*.*", "A?.TXT", "", ".", "..", "TOOLONGNAME.TXT", "A.TOOL"}) {
        EXPECT_FALSE(pc::Dos::valid_name(name)) << name;
        EXPECT_FALSE(dos.create(name).ok()) << name;
    }
    EXPECT_TRUE(pc::Dos::valid_name("SOUND.CFG"));
    EXPECT_TRUE(pc::Dos::valid_name("A"));
}

TEST(CommandInterpreter, DelRemovesOnePlainNameAndRefusesPathsDrivesAndWildcards) {
    test::TestMachine t;
    t.dir.write("SOUND.CFG", "x");
    t.dir.write("KEEP.ME", "x");
    pc::Machine& m = t.machine;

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
    const int hundredths = ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
    EXPECT_NEAR(hundredths, (20 * 3600 + 90) * 100, 6);  // the clock moves a tick (5.5 hundredths) at a time

    // Setting the time moves the tick count; reading straight back gives it.
    ASSERT_TRUE(pc::dos_set_time(m, {7, 8, 9, 0}));
    time = pc::dos_get_time(m);
    EXPECT_EQ(time.hour, 7);
    EXPECT_EQ(time.minute, 8);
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
    EXPECT_FALSE(pc::dos_set_date(m, 1995, 2, 29));
    const pc::DosDate after = pc::dos_get_date(m);
    EXPECT_EQ(after.year, before.year);
    EXPECT_EQ(after.day, before.day);
    EXPECT_EQ(pc::dos_get_time(m).hour, 23);

    ASSERT_TRUE(pc::dos_set_date(m, 1995, 12, 31));
    const pc::DosDate set = pc::dos_get_date(m);
    EXPECT_EQ(set.year, 1995);
    EXPECT_EQ(set.month, 12);
    EXPECT_EQ(set.day, 31);
    EXPECT_EQ(set.day_of_week, 0);  // a Sunday
}

}  // namespace
