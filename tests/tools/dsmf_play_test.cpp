// dsmf-play: a module through the loader and kit into a WAV file and a
// trace, or to the sound output (SDL's dummy driver, which plays at the real
// pace into nothing) with its status on a terminal (a pseudo-terminal).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

#include "support/dsmf_builder.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"

namespace {
using soundkit::Effect;

// std::system gives a wait status, which has to be unpacked to get the exit code. A shell that did
// not exit normally gives -1, which no exit code can equal, so it never matches the 0, 1 or 2 the
// tests expect.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Little-endian, as RIFF stores numbers: 44 AC 00 00 gives 0xAC44, which is 44100. The top byte is
// made unsigned first, since 128 or more shifted by 24 as an int would reach the sign bit.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(DsmfPlay, WritesTheSongOnceAsWaveAndTrace) {
    test::TempDir dir;
    dir.write("two rows.dsm", test::two_looping_rows().dsmf());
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

int16_t sample_at(const std::vector<uint8_t>& wav, size_t index) {
    return static_cast<int16_t>(wav[44 + 2 * index] | wav[44 + 2 * index + 1] << 8);
}

int peak_of(const std::vector<uint8_t>& wav) {
    int peak = 0;
    for (size_t i = 0; 44 + 2 * i + 1 < wav.size(); ++i) peak = std::max(peak, std::abs(sample_at(wav, i)));
    return peak;
}

// --loop plays the song on; by default the level is twice the kit's at full
// master (the references' loudness), lowered where the song would clip.
TEST(DsmfPlay, LoopsAndTheDefaultLevel) {
    test::TempDir dir;
    dir.write("two rows.dsm", test::two_looping_rows().dsmf());
    test::Module loud = test::two_looping_rows();
    loud.instruments[0] = {
        .data = test::square_wave(64, 127), .volume = 64, .looped = true, .loop_start = 0, .loop_end = 64};
    loud.amplification = 128;  // both voices together reach full scale at the kit's master 255
    dir.write("loud.dsm", loud.dsmf());
    const std::string tool = std::string("'") + DSMF_PLAY_BINARY + "' ";
    const std::string base = dir.path().string() + "/";
    ASSERT_EQ(run(tool + "--loop 2 --wav '" + base + "three.wav' '" + base + "two rows.dsm' 2>/dev/null"), 0);
    EXPECT_EQ(get32(dir.read("three.wav"), 40), 3u * 12 * 882 * 4);

    ASSERT_EQ(run(tool + "--wav '" + base + "default.wav' '" + base + "two rows.dsm' 2>/dev/null"), 0);
    ASSERT_EQ(run(tool + "--volume 255 --wav '" + base + "kit.wav' '" + base + "two rows.dsm' 2>/dev/null"), 0);
    const int kit_peak = peak_of(dir.read("kit.wav"));
    EXPECT_NEAR(peak_of(dir.read("default.wav")), 2 * kit_peak, 2 * kit_peak / 100 + 2);

    // Too loud for twice the level: raised only as far as its peak allows, every frame in proportion.
    ASSERT_EQ(run(tool + "--wav '" + base + "loud.wav' '" + base + "loud.dsm' 2>/dev/null"), 0);
    ASSERT_EQ(run(tool + "--volume 128 --wav '" + base + "half.wav' '" + base + "loud.dsm' 2>/dev/null"), 0);
    const std::vector<uint8_t> wav = dir.read("loud.wav");
    const std::vector<uint8_t> half = dir.read("half.wav");
    ASSERT_EQ(wav.size(), half.size());
    const double gain = 32767.0 / peak_of(half);
    EXPECT_LT(gain, 2 * 255.0 / 128);
    for (size_t i = 0; 44 + 2 * i + 1 < wav.size(); ++i) {
        const double expected = sample_at(half, i) * gain;
        ASSERT_NEAR(sample_at(wav, i), expected, 1 + std::abs(expected) / 2000) << i;  // the gain in 1/4096 steps
    }
    EXPECT_EQ(run(tool + "--loop forever --wav '" + base + "x.wav' '" + base + "loud.dsm' 2>/dev/null"), 2);
    EXPECT_EQ(run(tool + "--loop -1 '" + base + "loud.dsm' 2>/dev/null"), 2);
}

// A WAV written through (a pipe) has the file's sound: it waits in a file of
// no name until its level is known or, with nowhere to hold it, the song is
// played a second time; nothing is left behind. The second song grows too
// loud for the default level half-way, so that what was written first is
// gone over.
TEST(DsmfPlay, AWavWrittenThroughHasTheFilesSound) {
    test::TempDir dir;
    test::Module growing = test::two_looping_rows();
    growing.instruments[0] = {
        .data = test::square_wave(64, 16, 127), .volume = 64, .looped = true, .loop_start = 0, .loop_end = 64};
    growing.amplification = 128;
    growing.patterns = {{{.note = 49, .instrument = 1, .volume = 8},
                         {.row = 1, .note = 49, .instrument = 1},
                         {.row = 1, .channel = 1, .note = 61, .instrument = 1},
                         {.row = 1, .command = Effect::position_jump, .parameter = 0}}};
    dir.write("quiet.dsm", test::two_looping_rows().dsmf());
    dir.write("growing.dsm", growing.dsmf());
    std::filesystem::create_directory(dir.path() / "held");
    const std::string tool = std::string("'") + DSMF_PLAY_BINARY + "' ";
    const std::string base = dir.path().string() + "/";
    for (const std::string song : {"quiet", "growing"}) {
        ASSERT_EQ(run(tool + "--wav '" + base + song + ".wav' '" + base + song + ".dsm' 2>/dev/null"), 0);
        const std::vector<uint8_t> file = dir.read(song + ".wav");
        for (const std::string& held : {base + "held", base + "nowhere"}) {
            const std::string piped = song + "-piped.wav";
            ASSERT_EQ(run("bash -c \"set -o pipefail; TMPDIR='" + held + "' " + tool + "--wav /dev/stdout '" + base +
                          song + ".dsm' 2>/dev/null | cat >'" + base + piped + "'\""),
                      0);
            const std::vector<uint8_t> streamed = dir.read(piped);
            ASSERT_EQ(streamed.size(), file.size()) << song << " " << held;
            EXPECT_TRUE(std::equal(streamed.begin() + 44, streamed.end(), file.begin() + 44)) << song << " " << held;
            EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "held"));
        }
    }
    EXPECT_EQ(peak_of(dir.read("growing.wav")), 32767);
}

// A ProTracker module plays as it is, converted on the way.
TEST(DsmfPlay, PlaysAProTrackerModule) {
    test::TempDir dir;
    test::Mod mod;
    mod.samples = {{.data = std::vector<int8_t>(400, 60), .loop_start = 0, .loop_length = 400}};
    mod.patterns = {{{0, 0, "C-2", 1}, {1, 0, "", 0, Effect::position_jump, 0}}};
    dir.write("song.mod", mod.bytes());
    const std::string tool = std::string("'") + DSMF_PLAY_BINARY + "' ";
    ASSERT_EQ(run(tool + "--wav '" + (dir.path() / "song.wav").string() + "' '" + (dir.path() / "song.mod").string() +
                  "' 2>/dev/null"),
              0);
    EXPECT_EQ(get32(dir.read("song.wav"), 40), 12u * 882 * 4);
    dir.write("noise.bin", std::vector<uint8_t>(50, 7));
    EXPECT_EQ(run(tool + "'" + (dir.path() / "noise.bin").string() + "' 2>/dev/null"), 1);
}

// Without a terminal, live play says at the end what it played.
TEST(DsmfPlay, PlaysToTheSoundOutputWithAPlainLastLine) {
    test::TempDir dir;
    dir.write("two rows.dsm", test::two_looping_rows().dsmf());
    const std::string err = (dir.path() / "err.txt").string();
    ASSERT_EQ(run("SDL_AUDIODRIVER=dummy '" + std::string(DSMF_PLAY_BINARY) + "' '" +
                  (dir.path() / "two rows.dsm").string() + "' </dev/null 2>'" + err + "'"),
              0);
    const std::vector<uint8_t> said = dir.read("err.txt");
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "dsmf-play: " + (dir.path() / "two rows.dsm").string() + ": played 0.24 seconds\n");
}

// On a terminal: the status line, the right arrow to the next order entry,
// space to pause, q to end, and the terminal as it was afterwards.
TEST(DsmfPlay, ShowsItsStatusAndTakesKeysOnATerminal) {
    test::TempDir dir;
    test::Module module;
    module.channels = 2;
    module.instruments = {
        {.data = test::square_wave(64, 16), .volume = 40, .looped = true, .loop_start = 0, .loop_end = 64}};
    module.patterns = {
        {{.note = 49, .instrument = 1}}, {{.note = 51, .instrument = 1}}, {{.note = 53, .instrument = 1}}};
    module.orders = {0, 1, 2};
    dir.write("three.dsm", module.dsmf());
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string path = (dir.path() / "three.dsm").string();
        execl(DSMF_PLAY_BINARY, "dsmf-play", "--loop", "forever", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    // Reads until `text` shows; the deadline is only there so that a broken player fails instead of hanging.
    auto await = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const size_t from = screen.size();
        while (screen.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            screen.append(buffer, static_cast<size_t>(got));
        }
        return screen.find(text, from) != std::string::npos;
    };
    auto press = [&](const char* keys) {
        ASSERT_EQ(::write(master, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
    };
    EXPECT_TRUE(await("order 0/3  row ")) << screen;
    EXPECT_TRUE(await("speed 6  tempo 125  channels 1/2  volume +0 dB")) << screen;
    press("\x1b[C");
    EXPECT_TRUE(await("order 1/3")) << screen;
    press("+");
    EXPECT_TRUE(await("volume +1 dB")) << screen;
    press(" ");
    EXPECT_TRUE(await("paused")) << screen;
    press(" q");
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(master);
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
