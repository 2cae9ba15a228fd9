// Outputs that cannot be written, as a user meets them: korvax says so and
// ends with status 74, and removes no file it did not make. The full device
// is a node of the same kind as /dev/full made in a folder of the test's
// own, so that a run that wrongly removed its target could remove only that.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OutputFailure : public testing::Test {
protected:
    void SetUp() override {
        full_ = dir_.path() / "full";
        if (::mknod(full_.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            GTEST_SKIP() << "no device node can be made here";
    }

    // The status of `korvax ARGUMENTS` with the given redirections; its standard error is kept.
    int run(const std::string& arguments, const std::string& redirections = ">/dev/null") {
        const std::string command = "printf '0\\n' | '" + std::string(KORVAX_BINARY) + "' --headless --dir '" +
                                    dos_.path().string() + "' " + arguments + " " + redirections + " 2>'" +
                                    (dir_.path() / "err").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string said() const { return slurp(dir_.path() / "err"); }
    bool full_device_left() const {
        struct stat info {};
        return ::lstat(full_.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
    }
    std::string full() const { return "'" + full_.string() + "'"; }

    test::TempDir dir_;
    test::TempDir dos_;  // no data files: the program says so and ends with its own status 1
    fs::path full_;
};

TEST_F(OutputFailure, EachOutputThatCannotBeWrittenEndsTheRunWith74) {
    const std::string picture = "--test-picture --keys 0.5:space ";
    const struct {
        std::string arguments;
        std::string redirections;
        const char* says;
    } cases[] = {
        {picture + "--wav " + full(), ">/dev/null", "could not finish writing"},
        {picture + "--screenshot 0.2:" + full(), ">/dev/null", "cannot save"},
        {picture + "--screenshot 9:" + full(), ">/dev/null", "cannot save"},  // taken as the run ends
        {picture + "--frame-log " + full(), ">/dev/null", "cannot write the frame log"},
        {picture + "--frames " + full(), ">/dev/null", "cannot save frames into"},
        {"", ">" + full(), "could not write to standard output: No space left on device"},
        {"", ">&-", "could not write to standard output"},
        {"--help", ">" + full(), "could not write to standard output"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments, c.redirections), 74) << c.arguments << " " << c.redirections;
        EXPECT_NE(said().find(c.says), std::string::npos) << c.arguments << ": " << said();
        EXPECT_TRUE(full_device_left()) << c.arguments;
    }
}

TEST_F(OutputFailure, AScreenshotIntoAMissingFolderMakesNoFolderAndFails) {
    const fs::path shot = dir_.path() / "missing" / "shot.png";
    EXPECT_EQ(run("--test-picture --keys 0.5:space --screenshot 0.2:'" + shot.string() + "'"), 74);
    EXPECT_NE(said().find("cannot save " + shot.string() + ": No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

// A file that was there is written over in place, not replaced by a new one.
TEST_F(OutputFailure, AScreenshotWrittenInFullReplacesAnOldFileInPlace) {
    const fs::path shot = dir_.path() / "shot.png";
    std::ofstream(shot) << "an older picture";
    fs::create_hard_link(shot, dir_.path() / "other-name.png");
    EXPECT_EQ(run("--test-picture --keys 0.5:space --screenshot 0.2:'" + shot.string() + "'"), 0);
    EXPECT_EQ(slurp(shot).substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir_.path() / "other-name.png"), slurp(shot));  // the same file, not a new one
}

}  // namespace
