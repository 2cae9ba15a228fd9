// The one way an output is written, with every operation of it failing in
// turn: in the tools' writers (a whole file, a WAVE) and in whole headless
// runs of korvax with all of its outputs. Whatever fails, an output's file is
// the one that was there or the whole new one, one line says why, and a whole
// file leaves nothing beside it.
#include "common/output_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/wave_writer.h"
#include "support/child_process.h"
#include "support/headless_run.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes old_bytes{'o', 'l', 'd'};

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Runs `write` with the Nth output operation failing, for every N it has, and
// checks what is left each time; returns how many operations a clean run has.
template <typename Write>
uint64_t sweep(const std::string& what, Write write, const std::function<void(const test::TempDir&)>& check_clean,
               bool keeps_partial) {
    test::TempDir clean;
    common::OutputWriter::fail_operation(0);
    EXPECT_TRUE(write(clean)) << what;
    const uint64_t operations = common::OutputWriter::operations();
    check_clean(clean);
    for (uint64_t n = 1; n <= operations; ++n) {
        test::TempDir dir;
        dir.write("out", old_bytes);
        common::OutputWriter::fail_operation(n);
        EXPECT_FALSE(write(dir)) << what << ", operation " << n << " of " << operations;
        EXPECT_EQ(dir.read("out"), old_bytes) << what << ", operation " << n;
        std::set<std::string> left = names_in(dir.path());
        if (keeps_partial) left.erase("out.partial");
        EXPECT_EQ(left, std::set<std::string>{"out"}) << what << ", operation " << n;
    }
    common::OutputWriter::fail_operation(0);
    return operations;
}

TEST(OutputWriterFaults, AWholeFileAndAWaveLeaveTheOldFileWhateverFails) {
    const Bytes content(200'000, 7);
    sweep(
        "a whole file",
        [&](const test::TempDir& dir) {
            std::string error;
            return common::write_output_file(dir.path() / "out", content, error) && error.empty();
        },
        [&](const test::TempDir& dir) { EXPECT_EQ(dir.read("out"), content); }, false);
    constexpr uint32_t rate_hz = 48000;  // 192000 bytes a second
    const std::vector<int16_t> second(2 * rate_hz, 100);
    const uint64_t operations = sweep(
        "a WAVE",
        [&](const test::TempDir& dir) {
            common::WaveWriter wav;
            if (!wav.open(dir.path() / "out", rate_hz)) return false;
            for (int s = 0; s < 3; ++s) wav.write(second);
            return wav.close();
        },
        [&](const test::TempDir& dir) { EXPECT_EQ(dir.read("out").size(), 44u + 3 * 192000); }, true);
    EXPECT_GT(operations, 10u);  // its sizes said every second, besides its blocks
}

// Whole headless runs with every output korvax writes: the Nth operation on
// any of them fails, for every N a run has, and the run ends with status 74.
TEST(OutputWriterFaults, AHeadlessRunWithEveryOutputEndsWith74WhateverFails) {
    const auto run = [](const test::TempDir& dir, test::HeadlessRun& result) {
        const std::string at = dir.path().string() + "/";
        result = test::run_headless("", {"--headless", "--test-picture", "--keys", "1.5:space", "--wav", at + "out",
                                         "--frame-log", at + "frames.log", "--screenshot", "0.5:" + at + "shot.png",
                                         "--frames", at + "frames", "--video", at + "video.mkv", "--video-size",
                                         "64x48", "--video-fps", "5"});
        return result.status == 0;
    };
    test::HeadlessRun result;
    test::TempDir clean;
    common::OutputWriter::fail_operation(0);
    ASSERT_TRUE(run(clean, result)) << result.err;
    const uint64_t operations = common::OutputWriter::operations();
    ASSERT_GT(operations, 20u);
    for (const char* made : {"out", "frames.log", "shot.png", "video.mkv"}) EXPECT_TRUE(clean.exists(made)) << made;
    for (uint64_t n = 1; n <= operations; ++n) {
        test::TempDir dir;
        dir.write("out", old_bytes);
        common::OutputWriter::fail_operation(n);
        EXPECT_FALSE(run(dir, result)) << "operation " << n;
        EXPECT_EQ(result.status, 74) << "operation " << n << ": " << result.err;
        EXPECT_NE(result.err.find("korvax: "), std::string::npos) << "operation " << n;
        // The sound is the old file still, or the new one whole when another output was the one that failed.
        EXPECT_TRUE(dir.read("out") == old_bytes || test::wav_is_complete((dir.path() / "out").string()))
            << "operation " << n;
    }
    common::OutputWriter::fail_operation(0);
}

}  // namespace
