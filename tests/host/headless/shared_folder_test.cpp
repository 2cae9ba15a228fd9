// Runs that share a DOS folder, as windows opened together or a script
// rendering in parallel meet it: each run's writes are its own, the folder
// is only read; with --dir-writes one run at a time writes into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/data_files.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class SharedFolder : public testing::Test {
protected:
    void SetUp() override {
        test::put_data_files(dos_);
        dos_before_ = names_in(dos_.path());
        out_.write("none.txt", std::string("0\n"));
    }
    std::string out(const std::string& name) const { return (out_.path() / name).string(); }

    test::TempDir dos_;
    test::TempDir out_;
    std::set<std::string> dos_before_;
};

TEST_F(SharedFolder, ThirtyRunsAtOnceOnOneFolderEachEndAsTheProgramDoesWithTheSameFrames) {
    std::vector<test::Child> runs;
    for (int n = 0; n < 30; ++n) {
        runs.push_back(test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", dos_.path().string(), "--frame-log",
                                           out(std::to_string(n) + ".log")},
                                          {}, out("none.txt"), "/dev/null", out(std::to_string(n) + ".err")));
    }
    for (int n = 0; n < 30; ++n) {
        EXPECT_EQ(runs[static_cast<size_t>(n)].wait_for(120s), 0) << "run " << n << ": " << test::slurp(out(std::to_string(n) + ".err"));
        EXPECT_EQ(test::slurp(out(std::to_string(n) + ".err")), "") << "run " << n;
    }
    const std::string frames = test::slurp(out("0.log"));
    EXPECT_GT(std::count(frames.begin(), frames.end(), '\n'), 1000);
    for (int n = 1; n < 30; ++n) EXPECT_TRUE(test::slurp(out(std::to_string(n) + ".log")) == frames) << "run " << n;
    EXPECT_EQ(names_in(dos_.path()), dos_before_);
}

// --dir-writes: the program's SOUND.CFG in the folder while it runs, and a
// second writer refused with one line while the first holds the folder.
TEST_F(SharedFolder, WithDirWritesTheFolderIsWrittenAndASecondWriterIsRefused) {
    const fs::path answers = out_.path() / "answers";
    ASSERT_EQ(::mkfifo(answers.c_str(), 0600), 0);
    test::Child first = test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", dos_.path().string(), "--dir-writes"},
                                           {}, answers.string(), "/dev/null", out("first.err"));
    // Holding the FIFO open keeps the first run at the dialog's question, once it holds the folder.
    const int feed = ::open(answers.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const auto held = [&] {
        const int fd = ::open(dos_.path().c_str(), O_RDONLY | O_DIRECTORY);
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return taken;
    };
    for (auto end = std::chrono::steady_clock::now() + 60s; !held() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(10ms);
    }
    test::Child second = test::Child::spawn(
        {KORVAX_BINARY, "--headless", "--dir", dos_.path().string(), "--dir-writes"}, {}, out("none.txt"), "/dev/null",
        out("second.err"));
    EXPECT_EQ(second.wait_for(60s), 75);
    EXPECT_EQ(test::slurp(out("second.err")),
              "korvax: another korvax is writing into " + dos_.path().string() +
                  " (--dir-writes); wait for it to end, or run without --dir-writes, which lets any number of runs "
                  "share the folder\n");
    // A run without --dir-writes shares the folder all the same.
    test::Child layered = test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", dos_.path().string()}, {},
                                             out("none.txt"), "/dev/null", out("layered.err"));
    EXPECT_EQ(layered.wait_for(60s), 0) << test::slurp(out("layered.err"));

    ::signal(SIGPIPE, SIG_IGN);  // a run that ended early is said by its status, not by ending the test
    ASSERT_EQ(::write(feed, "3\n0\n2\n1\n7\n", 10), 10);  // a Sound Blaster at 210, where none is: status 1
    ::close(feed);
    EXPECT_EQ(first.wait_for(60s), 1) << test::slurp(out("first.err"));
    EXPECT_EQ(dos_.read("SOUND.CFG"), std::vector<uint8_t>({4, 0, 0x10, 0x02, 5, 1, 0x44, 0xAC}));
}

}  // namespace
