/*
 * Runs the headless program as a child process and checks what --start-at does to its outputs. The
 * fixture gives each test a folder of its own with the data files in it, and outputs land beside
 * them. One test makes two runs with the same card and scripted keys, one whole and one from 5.25
 * s, and compares log, sound and pictures. The other leaves the dialog unanswered on a
 * pseudo-terminal and expects a refusal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/data_files.h"
#include "support/headless_run.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// The frame log's lines from `from_ms` on.
std::string log_from(const std::string& log, double from_ms) {
    std::istringstream lines(log);
    std::string tail;
    for (std::string line; std::getline(lines, line);) {
        // The time in milliseconds is the field after the first space; std::stod stops where the
        // number ends and throws if there is none.
        if (std::stod(line.substr(line.find(' ') + 1)) >= from_ms) tail += line + "\n";
    }
    return tail;
}

// Each decoded picture's MD5, one a line.
std::string picture_sums(const fs::path& video) {
    // Lines with # are framemd5's header. Of the comma-separated fields only the sixth, the hash,
    // is kept, so time stamps cannot make equal pictures differ.
    return test::output_of(std::string(FFMPEG_BINARY) + " -v error -i '" + video.string() +
                           "' -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'");
}

struct StartAt : testing::Test {
    test::TempDir dir;
    void SetUp() override { test::put_data_files(dir); }
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    test::HeadlessRun run(const std::string& name, std::vector<std::string> more) const {
        // Both runs share these arguments. One key falls before 5.25 s and one after, so the tail
        // depends on input from the part not shown.
        std::vector<std::string> arguments{
            "--headless",      "--dir",           dir.path().string(), "--setup",         "sb16",
            "--keys",          "4:space,7.5:esc", "--frame-log",       at(name + ".log"), "--wav",
            at(name + ".wav"), "--video",         at(name + ".mkv"),   "--video-size",    "320x240"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return test::run_headless("", arguments);
    }
};

// A run shown from 5.25 s on writes the tail of the whole run's outputs: its
// frame log's lines, its sound sample for sample, its video's pictures.
TEST_F(StartAt, TheOutputsAreTheTailOfTheWholeRunsOutputs) {
    ASSERT_EQ(run("whole", {}).status, 0);
    const auto tail = run("tail", {"--start-at", "5.25"});
    ASSERT_EQ(tail.status, 0) << tail.err;

    const std::string log = test::slurp(at("tail.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log, log_from(test::slurp(at("whole.log")), 5250.0));

    const std::string whole_wav = test::slurp(at("whole.wav")), tail_wav = test::slurp(at("tail.wav"));
    // 5250 ms times 48 frames is 252000 frames; at 4 bytes each the whole run's sound is compared
    // from byte 1008000 after the header.
    constexpr size_t header = 44, first = 5250 * 48;  // mix frames before 5.25 s at 48 kHz
    ASSERT_GT(tail_wav.size(), header + 48000);
    EXPECT_TRUE(tail_wav.substr(header) == whole_wav.substr(header + 4 * first)) << "the sound from 5.25 s differs";

    if (!fs::exists(FFMPEG_BINARY)) GTEST_SKIP() << "no ffmpeg to read videos with";
    const std::string whole = picture_sums(at("whole.mkv")), shown = picture_sums(at("tail.mkv"));
    ASSERT_GT(shown.size(), 100u);
    // Keeps the subtraction below from wrapping round.
    ASSERT_LT(shown.size(), whole.size());
    EXPECT_EQ(whole.substr(whole.size() - shown.size()), shown);
}

// Nobody can answer the dialog unseen at a terminal: one line, status 2.
TEST_F(StartAt, TheDialogBeforeItAtATerminalIsOneLineAndStatusTwo) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    test::Child korvax =
        test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir.path().string(), "--start-at", "20"}, {},
                           ::ptsname(terminal), at("out.txt"), at("err.txt"));
    // The test's end of the terminal stays open until the child has ended, since closing it would
    // hang up the child's input.
    EXPECT_EQ(korvax.wait_for(std::chrono::seconds(60)), 2);
    ::close(terminal);
    const std::string err = test::slurp(at("err.txt"));
    EXPECT_EQ(err,
              "korvax: --start-at: the dialog comes before that time and nobody sees it; answer it with --setup, "
              "on standard input or with --replay.\n");
}

}  // namespace
