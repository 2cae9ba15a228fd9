// dsmf-play: a module through the loader and kit into a WAV file and a trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

#include "support/dsmf_builder.h"
#include "support/test_machine.h"

namespace {
using soundkit::Effect;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Two rows at speed 6 and tempo 125 on two channels: 12 ticks of 882 frames, then round again.
test::Module two_rows() {
    test::Module module;
    module.channels = 2;
    module.instruments = {
        {.data = test::square_wave(64, 16), .volume = 40, .looped = true, .loop_start = 0, .loop_end = 64}};
    module.patterns = {{{.note = 49, .instrument = 1},
                        {.row = 1, .channel = 1, .note = 61, .instrument = 1},
                        {.row = 1, .command = Effect::position_jump, .parameter = 0}}};
    return module;
}

TEST(DsmfPlay, WritesTheSongOnceAsWaveAndTrace) {
    test::TempDir dir;
    dir.write("two rows.dsm", two_rows().dsmf());
    const std::string tool = std::string("'") + DSMF_PLAY_BINARY + "'";
    const std::string base = dir.path().string() + "/";
    ASSERT_EQ(
        run(tool + " --wav '" + base + "out.wav' --trace '" + base + "out.txt' '" + base + "two rows.dsm' 2>/dev/null"),
        0);
    const std::vector<uint8_t> wav = dir.read("out.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(get32(wav, 24), 44100u);
    EXPECT_EQ(wav[22], 2);   // channels
    EXPECT_EQ(wav[34], 16);  // bits
    EXPECT_EQ(get32(wav, 40), 12u * 882 * 4);
    int nonzero = 0;
    for (size_t i = 44; i < wav.size(); ++i) nonzero += wav[i] != 0;
    EXPECT_GT(nonzero, 1000);

    const std::vector<uint8_t> text = dir.read("out.txt");
    std::istringstream trace(std::string(text.begin(), text.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u * 2);
    EXPECT_EQ(lines[0], "0 0 0 0 1 428 40 128");  // order row tick channel instrument period volume balance
    EXPECT_EQ(lines[23], "0 1 5 1 1 214 40 128");
}

TEST(DsmfPlay, HelpAndErrors) {
    test::TempDir dir;
    dir.write("not.dsm", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    const std::string tool = std::string("'") + DSMF_PLAY_BINARY + "'";
    EXPECT_EQ(run(tool + " --help >/dev/null"), 0);
    EXPECT_EQ(run(tool + " 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " --volume 300 x.dsm 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " --bogus x.dsm 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + " '" + (dir.path() / "missing.dsm").string() + "' 2>/dev/null"), 1);
    const std::string err = (dir.path() / "err.txt").string();
    EXPECT_EQ(run(tool + " '" + (dir.path() / "not.dsm").string() + "' 2>'" + err + "'"), 1);
    const std::vector<uint8_t> message = dir.read("err.txt");
    EXPECT_NE(std::string(message.begin(), message.end()).find("not a RIFF \"DSMF\" module"), std::string::npos);

    // A failed run leaves the outputs that were there as they were, and nothing beside them.
    dir.write("old.wav", std::string("earlier"));
    EXPECT_EQ(run(tool + " --wav '" + (dir.path() / "old.wav").string() + "' --trace '" +
                  (dir.path() / "old.txt").string() + "' '" + (dir.path() / "not.dsm").string() + "' 2>/dev/null"),
              1);
    const std::vector<uint8_t> old = dir.read("old.wav");
    EXPECT_EQ(std::string(old.begin(), old.end()), "earlier");
    EXPECT_FALSE(dir.exists("old.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // not.dsm, err.txt, old.wav
    EXPECT_EQ(run(tool + " --wav '" + (dir.path() / "no folder" / "x.wav").string() + "' '" +
                  (dir.path() / "not.dsm").string() + "' 2>/dev/null"),
              74);
}

}  // namespace
