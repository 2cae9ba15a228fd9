// Outputs that cannot be written, as a user meets them: korvax says so and
// ends with status 74, and removes no file it did not make. The full device
// is a node of the same kind as /dev/full made in a folder of the test's
// own, so that a run that wrongly removed its target could remove only that.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

// --frames makes its folder as a file output makes its file: in a folder that
// is there, never the folders above it.
TEST_F(OutputFailure, FramesIntoAMissingFolderMakeNoFolderAndFail) {
    const fs::path frames = dir_.path() / "missing" / "frames";
    EXPECT_EQ(run("--test-picture --keys 0.5:space --frames '" + frames.string() + "'"), 74);
    EXPECT_NE(said().find("cannot save frames into " + frames.string() + ": the folder " +
                          (dir_.path() / "missing").string() + " it would be made in is not there"),
              std::string::npos)
        << said();
    EXPECT_FALSE(fs::exists(dir_.path() / "missing"));

    const fs::path made = dir_.path() / "frames";
    EXPECT_EQ(run("--test-picture --keys 0.5:space --frames '" + made.string() + "'"), 0) << said();
    EXPECT_TRUE(fs::exists(made / "frame-000001.png"));
}

// A file that was there is replaced once the new one is complete, as an
// editor saves: another name of the old file keeps the old picture.
TEST_F(OutputFailure, AScreenshotWrittenInFullReplacesAnOldFile) {
    const fs::path shot = dir_.path() / "shot.png";
    std::ofstream(shot) << "an older picture";
    fs::create_hard_link(shot, dir_.path() / "other-name.png");
    EXPECT_EQ(run("--test-picture --keys 0.5:space --screenshot 0.2:'" + shot.string() + "'"), 0);
    EXPECT_EQ(slurp(shot).substr(1, 3), "PNG");
    EXPECT_EQ(slurp(dir_.path() / "other-name.png"), "an older picture");
    EXPECT_FALSE(fs::exists(shot.string() + ".partial"));
}

// A full disk (a limit on the file's size) in the middle of the sound: the
// file that was there stays, and the partial's header says what it holds.
TEST_F(OutputFailure, AWaveCutOffByTheDiskSaysInItsHeaderWhatItHolds) {
    const fs::path wav = dir_.path() / "sound.wav";
    const std::string command = "ulimit -f 304; printf '0\\n' | '" + std::string(KORVAX_BINARY) +
                                "' --headless --test-picture --keys 10:space --wav '" + wav.string() + "' 2>'" +
                                (dir_.path() / "err").string() + "'";
    std::ofstream(wav) << "an older sound";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 74) << said();
    EXPECT_NE(said().find("File too large; what was written is in " + wav.string() + ".partial"), std::string::npos)
        << said();
    EXPECT_EQ(slurp(wav), "an older sound");
    const std::string partial = slurp(wav.string() + ".partial");
    ASSERT_GT(partial.size(), 100000u);  // cut off at the limit (in blocks of the shell's ulimit)
    const auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(partial[at]) | static_cast<uint8_t>(partial[at + 1]) << 8 |
                                     static_cast<uint8_t>(partial[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(partial[at + 3])) << 24);
    };
    EXPECT_EQ(le32(40), (partial.size() - 44) / 4 * 4);
    EXPECT_EQ(le32(4), le32(40) + 36);
}

// Every output of korvax through a FIFO the test reads, as it is, nothing made beside it.
TEST_F(OutputFailure, EachOutputIsWrittenThroughAFifo) {
    const std::string picture = "--test-picture --keys 0.5:space ";
    for (const std::string option : {"--wav ", "--frame-log ", "--screenshot 0.2:", "--video-size 64x48 --video "}) {
        test::TempDir fifos;
        const fs::path fifo = fifos.path() / (option.find("video") != std::string::npos ? "out.mkv" : "out");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        size_t got = 0;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got += static_cast<size_t>(n);
            ::close(fd);
        });
        EXPECT_EQ(run(picture + option + "'" + fifo.string() + "'"), 0) << option << said();
        reader.join();
        EXPECT_GT(got, 40u) << option;
        EXPECT_EQ(std::distance(fs::directory_iterator(fifos.path()), {}), 1) << option;
    }
}

// What is in the way of an output is left as it is: a folder, another run's partial.
TEST_F(OutputFailure, WhatIsInTheWayOfAnOutputIsLeftAsItIs) {
    fs::create_directory(dir_.path() / "folder.png");
    std::ofstream(dir_.path() / "busy.wav") << "old";
    std::ofstream(dir_.path() / "busy.wav.partial") << "another run's";
    const std::string picture = "--test-picture --keys 0.5:space ";
    EXPECT_EQ(run(picture + "--screenshot 0.2:'" + (dir_.path() / "folder.png").string() + "'"), 74);
    EXPECT_NE(said().find("folder.png: it is a folder"), std::string::npos) << said();
    EXPECT_TRUE(fs::is_directory(dir_.path() / "folder.png"));
    EXPECT_EQ(run(picture + "--wav '" + (dir_.path() / "busy.wav").string() + "'"), 74);
    EXPECT_NE(said().find("busy.wav.partial is in the way"), std::string::npos) << said();
    EXPECT_EQ(slurp(dir_.path() / "busy.wav"), "old");
    EXPECT_EQ(slurp(dir_.path() / "busy.wav.partial"), "another run's");
}

}  // namespace
