// Where a run without --dir finds its data, and the per-user folder that
// holds a copy of the installed data files.
#include "host/base/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// The five files, each with bytes of its own.
void put_data(const fs::path& folder, const std::string& tag = "v1") {
    // Missing parents are made too, and a folder that already exists is accepted.
    fs::create_directories(folder);
    for (const char* name : host::data_file_names) {
        // Each file holds its own name and the tag, so KORVAX.003 reads "KORVAX.003 v1" and a copy
        // put under the wrong name would show. The stream is a temporary: it is flushed and closed
        // at the end of the statement, before the next step looks at the file.
        std::ofstream(folder / name, std::ios::binary) << name << ' ' << tag;
    }
}

// A file that cannot be opened gives an empty string, not an error. Comparing with a text that is
// not empty therefore also proves that the file is there.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder with its bytes and inode: a rewrite shows even when the bytes are the same.
std::map<std::string, std::pair<std::string, ino_t>> snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<std::string, ino_t>> files;
    // A folder that does not exist gives the same empty map as an empty one. Where the difference
    // matters, the tests ask fs::exists as well.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        // Only regular files are opened, since reading a FIFO would wait for a writer. Subfolders
        // get an entry too, with empty text, so a stray folder changes the map and its size. The
        // key is the path relative to the folder.
        files[fs::relative(entry.path(), folder).string()] = {entry.is_regular_file() ? read(entry.path()) : "",
                                                              info.st_ino};
    }
    return files;
}

// A separate set of the three folders under one temporary root. The root must stay the first
// member: members are initialised in the order they are declared, and the other paths are built
// from it.
struct Places {
    test::TempDir root;
    fs::path start = root.path() / "start";
    fs::path installed = root.path() / "prefix/share/korvax";
    fs::path user = root.path() / "home/.local/share/korvax";

    // The start folder is made empty and the installed one filled. The per-user folder is only
    // named, so a test can see whether choose_dos_folder made it.
    Places() {
        fs::create_directories(start);
        put_data(installed);
    }
    // The order is start, installed, user. A new value is returned each time, so a test can change
    // one path without touching this object.
    host::DataPlaces places() const { return {start, installed, user}; }
};

TEST(DataFolder, TheStartFolderWhenItHoldsADataFileOtherwiseThePerUserFolder) {
    struct Case {
        const char* what;
        std::vector<const char*> in_start;
        bool start_is_installed;
        bool chooses_start;
    };
    const Case cases[] = {
        {"all five in the start folder",
         {"KORVAX.001", "KORVAX.002", "KORVAX.003", "KORVAX.004", "KORVAX.005"},
         false,
         true},
        {"one of them, named as DOS finds it in any case", {"korvax.003"}, false, true},
        {"none, only other files", {"README", "KORVAX.006", "SOUND.CFG"}, false, false},
        {"started in the installed data itself", {}, true, false},
    };
    // Every case gets new folders; otherwise a per-user folder made by one case would spoil the
    // check in the next that it is absent.
    for (const Case& c : cases) {
        Places p;
        for (const char* name : c.in_start) std::ofstream(p.start / name) << "mine";
        host::DataPlaces places = p.places();
        // The start folder now does hold data files, yet the per-user folder must be chosen, so
        // finding a data file there does not settle the choice alone.
        if (c.start_is_installed) places.start_folder = p.installed;
        const auto installed_before = snapshot(p.installed);

        const host::DosFolder folder = host::choose_dos_folder(places);
        EXPECT_EQ(folder.status, 0) << c.what;
        EXPECT_EQ(folder.error, "") << c.what;
        EXPECT_EQ(folder.path, c.chooses_start ? p.start : p.user) << c.what;
        EXPECT_EQ(fs::exists(p.user), !c.chooses_start) << c.what;  // made only when it is used
        EXPECT_EQ(snapshot(p.installed), installed_before) << c.what;
    }
}

TEST(DataFolder, ThePerUserFolderIsMadeWithACopyOfTheInstalledData) {
    Places p;
    const host::DosFolder folder = host::choose_dos_folder(p.places());
    // Stops here on a wrong path, because the comparisons below read from the per-user folder.
    ASSERT_EQ(folder.path, p.user) << folder.error;
    for (const char* name : host::data_file_names) EXPECT_EQ(read(p.user / name), read(p.installed / name)) << name;
    EXPECT_EQ(snapshot(p.user).size(), 5u);  // the copies and nothing else
    // Made private, as the XDG rules ask of the folders they name.
    for (const fs::path& made : {p.user, p.user.parent_path(), p.user.parent_path().parent_path()}) {
        // The mask drops the set-id and sticky bits, leaving only the rwx bits, which must be
        // 0700. The three folders are korvax, share and .local; the home folder above them is not
        // checked.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
    EXPECT_EQ(snapshot(p.start).size(), 0u);
}

TEST(DataFolder, ThePerUserCopiesFollowTheInstalledDataAndNothingElseIsTouched) {
    Places p;
    // The first run makes the copies that the rest of the test starts from.
    ASSERT_EQ(host::choose_dos_folder(p.places()).status, 0);
    std::ofstream(p.user / "SOUND.CFG") << "left by a run";
    std::ofstream(p.user / "NOTES.TXT") << "the user's";

    // Nothing changed: nothing is written again.
    const auto first = snapshot(p.user);
    ASSERT_EQ(host::choose_dos_folder(p.places()).status, 0);
    // Equal maps mean the same names, bytes and inodes, so this also catches a copy replaced by an
    // identical new file with another inode.
    EXPECT_EQ(snapshot(p.user), first);

    // An upgrade changes one installed file, and a copy was changed or lost in the per-user folder.
    std::ofstream(p.installed / "KORVAX.003", std::ios::binary) << "KORVAX.003 v2";
    std::ofstream(p.user / "KORVAX.001", std::ios::binary) << "edited";
    fs::remove(p.user / "KORVAX.005");
    fs::remove(p.installed / "KORVAX.004");  // one no longer installed: its copy stays
    ASSERT_EQ(host::choose_dos_folder(p.places()).status, 0);
    const auto after = snapshot(p.user);
    EXPECT_EQ(after.at("KORVAX.003").first, "KORVAX.003 v2");
    EXPECT_EQ(after.at("KORVAX.001").first, "KORVAX.001 v1");
    EXPECT_EQ(after.at("KORVAX.005").first, "KORVAX.005 v1");
    // The first two are data files that needed no refresh, the other two are not data files. All
    // four must keep both bytes and inode.
    for (const char* same : {"KORVAX.002", "KORVAX.004", "SOUND.CFG", "NOTES.TXT"}) {
        EXPECT_EQ(after.at(same), first.at(same)) << same;
    }
    EXPECT_EQ(after.size(), first.size());  // no half-written copy left beside them
}

// What is not a file in the per-user folder under a data file's name is left
// as it is and said, and nothing waits on it: the rest is refreshed and the run goes on.
TEST(DataFolder, ThePerUserRefreshTakesOnlyRegularFilesAndNeverWaits) {
    Places p;
    ASSERT_EQ(host::choose_dos_folder(p.places()).status, 0);
    // From here each of the five names gets a state of its own: 001 an edited copy, 002 a FIFO,
    // 003 a link, 004 a folder, and 005 a FIFO on the installed side.
    fs::remove(p.user / "KORVAX.004");
    fs::create_directory(p.user / "KORVAX.004");
    fs::remove(p.user / "KORVAX.002");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // rather than fail it.
    ASSERT_EQ(::mkfifo((p.user / "KORVAX.002").c_str(), 0644), 0);
    fs::remove(p.user / "KORVAX.003");
    std::ofstream(p.root.path() / "my-song.dsm") << "the user's own song";
    // The link leads out of the per-user folder. A refresh that wrote through it would overwrite
    // the song, whose text is checked below.
    fs::create_symlink(p.root.path() / "my-song.dsm", p.user / "KORVAX.003");
    std::ofstream(p.user / "KORVAX.001", std::ios::binary) << "edited";
    fs::remove(p.installed / "KORVAX.005");
    ASSERT_EQ(::mkfifo((p.installed / "KORVAX.005").c_str(), 0644), 0);

    const host::DosFolder folder = host::choose_dos_folder(p.places());
    // What could not be refreshed is told in notes; the status stays 0 and the error is not used
    // for it.
    ASSERT_EQ(folder.status, 0) << folder.error;
    EXPECT_EQ(folder.path, p.user);
    EXPECT_EQ(read(p.user / "KORVAX.001"), "KORVAX.001 v1");
    EXPECT_TRUE(fs::is_directory(p.user / "KORVAX.004"));
    EXPECT_TRUE(fs::is_fifo(p.user / "KORVAX.002"));
    EXPECT_TRUE(fs::is_symlink(p.user / "KORVAX.003"));
    EXPECT_EQ(read(p.root.path() / "my-song.dsm"), "the user's own song");
    // The notes come in the order 002, 003, 004, 005. The refreshed 001 gets none, and the last
    // note names the installed path because the FIFO is on that side.
    ASSERT_EQ(folder.notes.size(), 4u);
    EXPECT_EQ(folder.notes[0], "left " + (p.user / "KORVAX.002").string() +
                                   " as it is: it is a FIFO, not korvax's copy of the installed data file, and the "
                                   "program reads only a file (remove it, and the next run puts the copy there)");
    EXPECT_NE(folder.notes[1].find("KORVAX.003 as it is: it is a link"), std::string::npos);
    EXPECT_NE(folder.notes[2].find("KORVAX.004 as it is: it is a folder"), std::string::npos);
    EXPECT_EQ(folder.notes[3], "left out " + (p.installed / "KORVAX.005").string() + ": it is a FIFO, not a data file");
}

TEST(DataFolder, WithoutDataOrAPerUserFolderItSaysWhereItLooked) {
    {
        Places p;
        // The start folder is empty as well, so neither place has data. The per-user folder must
        // not be made for nothing, which the last check of this block confirms.
        fs::remove_all(p.installed);
        const host::DosFolder folder = host::choose_dos_folder(p.places());
        EXPECT_EQ(folder.path, fs::path());
        EXPECT_EQ(folder.status, host::status_no_data);
        EXPECT_EQ(folder.error, "the data files KORVAX.001 to KORVAX.005 are neither in the current folder (" +
                                    p.start.string() + ") nor installed in " + p.installed.string() +
                                    "; run korvax in a folder that holds them, or pass --dir DIR");
        EXPECT_FALSE(fs::exists(p.user));
    }
    {
        Places p;
        host::DataPlaces places = p.places();
        // The installed data is still there, so the failure comes from the missing per-user path
        // alone and has a status of its own.
        places.user_folder.clear();  // no home
        const host::DosFolder folder = host::choose_dos_folder(places);
        EXPECT_EQ(folder.status, host::status_no_user_folder);
        EXPECT_NE(folder.error.find("pass --dir DIR"), std::string::npos) << folder.error;
    }
    {
        Places p;
        // Makes home/.local, so that the next line can put a plain file named share in it. The
        // korvax folder below that cannot then be made.
        fs::create_directories(p.user.parent_path().parent_path());
        std::ofstream(p.user.parent_path()) << "a file where a folder should be";
        const host::DosFolder folder = host::choose_dos_folder(p.places());
        EXPECT_EQ(folder.status, host::status_no_user_folder);
        EXPECT_NE(folder.error.find(p.user.parent_path().string()), std::string::npos) << folder.error;
    }
}

TEST(DataFolder, DirAndTheTestCardNeedNoData) {
    host::HostOptions given;
    // Set directly, not through parse_options, which would refuse a folder that does not exist.
    // The path must come out unchanged.
    given.directory = "/some/where";
    EXPECT_EQ(host::settle_dos_folder(given, stderr), 0);
    EXPECT_EQ(given.directory, "/some/where");

    host::HostOptions card;
    card.test_picture = true;
    EXPECT_EQ(host::settle_dos_folder(card, stderr), 0);
    EXPECT_EQ(card.directory, ".");
}

}  // namespace
