// The window host on a virtual X server of its own, in real time. Waits for
// what must come are bounded only to end a broken run, far past what the
// slowest host takes; nothing is judged by how long anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/base/audio_rate.h"
#include "pc/core/frame.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/korvax_object.h"
#include "support/png_read.h"
#include "support/pseudo_terminal.h"
#include "support/sound_files.h"
#include "support/test_machine.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Rgb;

constexpr auto patience = test::display_patience;
using test::VirtualDisplay;

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Little-endian 16-bit samples, stereo frames interleaved.
std::vector<int16_t> raw_samples(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return out;
}

// Frames with sound on either side.
size_t sounding_frames(const std::vector<int16_t>& stereo) {
    size_t n = 0;
    for (size_t f = 0; 2 * f + 1 < stereo.size(); ++f) n += stereo[2 * f] != 0 || stereo[2 * f + 1] != 0;
    return n;
}

class WindowHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::string(XVFB_BINARY), "") << "no Xvfb was found when the build was configured";
        ASSERT_TRUE(display_.start(XVFB_BINARY, dir_));
    }

    // The sound goes to SDL's disk driver, which plays it into a file at its own pace, as a device would.
    // Standard output and error go to files, or both to `terminal` when one is named.
    Child run(const std::vector<std::string>& options, const std::string& input = "/dev/null",
              std::vector<std::string> env = {}, const std::string& terminal = "") {
        std::vector<std::string> argv{KORVAX_BINARY, "--dir", dir_.path().string()};
        argv.insert(argv.end(), options.begin(), options.end());
        // The display's libraries (D-Bus, the X drivers SDL loads) keep some memory to the end:
        // leak checking stays with the headless runs. Nothing of the user's own settings or captures.
        env.insert(env.begin(), {"DISPLAY=" + display_.name(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                 "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_.path() / "played.raw").string(),
                                 "SDL_VIDEODRIVER", "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
                                 "XDG_DATA_HOME=" + (dir_.path() / "data-home").string()});
        if (!terminal.empty()) return Child::spawn(argv, env, input, terminal, terminal);
        return Child::spawn(argv, env, input, (dir_.path() / "out.txt").string(), (dir_.path() / "err.txt").string());
    }

    // What the machine made, as it went into the audio device's ring.
    std::string made_wav() const { return (dir_.path() / "made.wav").string(); }

    // The device plays every sounding frame the machine made, stretched or
    // squeezed by its pace (2.5% at most), less those the ring had no room
    // for. Underruns on a busy host only put silence between them.
    void expect_everything_made_was_played() {
        const std::string err = slurp(dir_.path() / "err.txt");
        const size_t at = err.find(" frames dropped");
        ASSERT_NE(at, std::string::npos) << err;
        const size_t dropped = std::stoull(err.substr(err.rfind(' ', at - 1) + 1));
        const std::string wav = slurp(made_wav());
        const size_t data = wav.find("data");
        ASSERT_NE(data, std::string::npos);
        const size_t made = sounding_frames(raw_samples(wav.substr(data + 8)));
        const size_t played = sounding_frames(raw_samples(slurp(dir_.path() / "played.raw")));
        ASSERT_GT(made, 0u);
        EXPECT_GE(static_cast<double>(played), 0.97 * static_cast<double>(made - std::min(made, dropped)))
            << played << " of " << made << " frames played, " << dropped << " dropped";
        EXPECT_LE(static_cast<double>(played), 1.03 * static_cast<double>(made));
    }

    test::TempDir dir_;
    VirtualDisplay display_;
};

constexpr Rgb test_card_blue{0, 0, 170};

TEST_F(WindowHost, TheTestPictureFillsAWindowAndOneKeyClosesIt) {
    Child korvax = run({"--test-picture"});
    const Rgb brown{170, 85, 0}, yellow{255, 255, 85};
    EXPECT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    EXPECT_GT(display_.count(brown), 1000);
    EXPECT_GT(display_.count(yellow), 1000);
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

// The window carries the desktop icon itself (_NET_WM_ICON), for desktops
// that show it where no desktop entry is installed.
TEST_F(WindowHost, TheWindowHasTheDesktopIconAsItsOwn) {
    Child korvax = run({"--test-picture"});
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    const std::vector<long> icon = display_.korvax_cardinals("_NET_WM_ICON");
    const test::Picture expected = test::read_png(std::string(KORVAX_ICON_DIR) + "/64x64/apps/korvax.png", true);
    ASSERT_EQ(expected.width, 64);
    ASSERT_EQ(icon.size(), 2u + 64 * 64);
    EXPECT_EQ(icon[0], 64);
    EXPECT_EQ(icon[1], 64);
    size_t differing = 0, opaque = 0;
    for (size_t i = 0; i < 64 * 64; ++i) {
        const uint8_t* p = &expected.rgb[4 * i];
        const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
        differing += (static_cast<unsigned long>(icon[2 + i]) & 0xFFFFFFFF) != argb;
        opaque += p[3] == 255;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(opaque, 1000u);  // the gem, not an empty square
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

// SIGTERM and SIGINT end the run as closing the window does: the sound is
// finished (its WAVE file complete) and the status tells the signal.
TEST_F(WindowHost, AStopSignalEndsTheRunWithItsStatusAndTheFilesFinished) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Child korvax = run({"--test-picture", "--wav", made_wav()});
        ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
        ::kill(korvax.pid, signal);
        EXPECT_EQ(korvax.wait_for(patience), 128 + signal) << slurp(dir_.path() / "err.txt");
        EXPECT_TRUE(test::wav_is_complete(made_wav()));
    }
}

// F8 is the window's own key: it shows the x-ray panel beside the picture and hides it again, and the
// test card, which ends at any key the program gets, goes on.
TEST_F(WindowHost, F8ShowsAndHidesTheXrayPanelBesideThePicture) {
    Child korvax = run({"--test-picture"});
    const Rgb blue{0, 0, 170}, panel{16, 16, 24};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(blue) > 1000; }));
    EXPECT_EQ(display_.count(panel), 0);
    display_.type(XK_F8);
    EXPECT_TRUE(display_.wait_until([&] { return display_.count(panel) > 5000; }));
    EXPECT_GT(display_.count(blue), 500);
    display_.type(XK_F8);
    EXPECT_TRUE(display_.wait_until([&] { return display_.count(panel) == 0; }));
    EXPECT_TRUE(korvax.wait_for(300ms) == std::nullopt);
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

TEST_F(WindowHost, TheDialogIsAnsweredByTypingInTheWindow) {
    test::put_data_files(dir_);
    Child korvax = run({"--dir-writes"});  // so that the program's SOUND.CFG shows in the folder
    const Rgb grey{170, 170, 170};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(grey) > 200; }));  // the menu in text mode
    display_.type(XK_0);
    display_.type(XK_Return);
    EXPECT_TRUE(display_.wait_until([&] { return slurp(dir_.path() / "SOUND.CFG").size() == 8; }));
    const Rgb opening_stripe{101, 101, 255};  // the opening picture's leftmost stripe, entry 100
    EXPECT_TRUE(display_.wait_until([&] { return display_.count(opening_stripe) > 1000; }));
    display_.type(XK_Escape);
    // The Escape waits through the pictures, some ten seconds in real time.
    EXPECT_TRUE(
        display_.wait_until([&] { return slurp(dir_.path() / "out.txt").find("Read the .nfo") != std::string::npos; }));
    EXPECT_TRUE(korvax.wait_for(300ms) == std::nullopt);  // the end text stays in the window
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

// The number pad types digits with NumLock on, and its Enter ends the line.
TEST_F(WindowHost, TheNumberPadAnswersTheDialogWithNumLockOn) {
    test::put_data_files(dir_);
    Child korvax = run({"--dir-writes"});  // so that the program's SOUND.CFG shows in the folder
    const Rgb grey{170, 170, 170};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(grey) > 200; }));
    display_.type(XK_Num_Lock);
    display_.type(XK_KP_0);
    display_.type(XK_KP_Enter);
    EXPECT_TRUE(display_.wait_until([&] { return slurp(dir_.path() / "SOUND.CFG").size() == 8; }));
    ::kill(korvax.pid, SIGTERM);
    EXPECT_EQ(korvax.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");
}

// On a terminal, its copy of the screen shows what is typed in the window as
// the screen does, Backspace and all, and a line of korvax's own (F12's) starts
// a line of its own rather than joining the prompt.
TEST_F(WindowHost, TheTerminalShowsTheDialogAsTypedInTheWindow) {
    test::put_korvax_object(dir_);
    test::PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    Child korvax = run({}, "/dev/null", {}, terminal.path());
    const std::string prompt = "4. Gravis Ultrasound\n>";
    ASSERT_TRUE(display_.wait_until([&] { return terminal.shown().ends_with(prompt); })) << terminal.shown();
    display_.type(XK_F12);
    ASSERT_TRUE(
        display_.wait_until([&] { return terminal.shown().find("saved the screenshot") != std::string::npos; }));
    for (const KeySym key : {XK_3, XK_BackSpace, XK_0, XK_Return}) display_.type(key);
    EXPECT_TRUE(display_.wait_until([&] { return terminal.shown().find("File not found.") != std::string::npos; }));
    const std::string shown = terminal.shown();
    const size_t at = shown.find(prompt);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(shown.substr(at + prompt.size(), 18), "\nkorvax: saved the") << shown;
    EXPECT_NE(shown.find("\n3\b \b0\nFile not found."), std::string::npos) << shown;  // after korvax's lines
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 1) << terminal.shown();
}

// The dialog answered by --setup, with nothing on standard input: a Sound
// Blaster 16 at 220h, IRQ 5, DMA 1, 44100 Hz. The device plays the music
// through to the end text, and the window host says how it went.
TEST_F(WindowHost, TheMusicPlaysOnTheAudioDevice) {
    test::put_data_files(dir_);
    Child korvax = run({"--setup", "sb16", "--audio-stats", "--wav", made_wav()});
    const Rgb opening_stripe{101, 101, 255};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(opening_stripe) > 1000; }));
    display_.type(XK_Escape);
    EXPECT_TRUE(
        display_.wait_until([&] { return slurp(dir_.path() / "out.txt").find("Read the .nfo") != std::string::npos; }));
    EXPECT_TRUE(korvax.wait_for(300ms) == std::nullopt);  // the end text stays in the window
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");

    const std::string err = slurp(dir_.path() / "err.txt");
    const size_t line = err.find("korvax: audio: ");
    ASSERT_NE(line, std::string::npos) << err;
    std::cout << err.substr(line, err.find('\n', line) - line) << "\n";
    expect_everything_made_was_played();
    const std::vector<int16_t> played = raw_samples(slurp(dir_.path() / "played.raw"));
    double sum = 0;
    for (int16_t v : played) sum += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(sum / static_cast<double>(2 * sounding_frames(played))), 200);
}

// Without its pictures the program beeps and ends: the device plays the
// whole beep, its last 50 ms still in the ring when the program ended.
TEST_F(WindowHost, TheSpeakersBeepIsPlayedToItsEnd) {
    test::put_korvax_object(dir_);
    test::write_sound_files(dir_);
    dir_.write("answers.txt", std::string("0\n"));
    Child korvax = run({"--audio-stats", "--wav", made_wav()}, (dir_.path() / "answers.txt").string());
    EXPECT_TRUE(display_.wait_until(
        [&] { return slurp(dir_.path() / "out.txt").find("object constructor") != std::string::npos; }));
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 1) << slurp(dir_.path() / "err.txt");

    expect_everything_made_was_played();
}

// F12 saves what is shown, 4:3, into the captures folder: numbered on from
// what is there, never over it. The picture is the headless screenshot of
// the same frame in the same shape.
TEST_F(WindowHost, F12SavesWhatIsShownIntoTheCapturesFolder) {
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    std::filesystem::create_directories(captures);
    dir_.write("data-home/korvax/captures/korvax-0001.png", std::string("mine"));
    Child korvax = run({"--test-picture"});
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    display_.type(XK_F12);
    EXPECT_TRUE(display_.wait_until(
        [&] { return slurp(dir_.path() / "err.txt").find("saved the screenshot") != std::string::npos; }));
    display_.type(XK_F12);
    EXPECT_TRUE(
        display_.wait_until([&] { return display_.korvax_title().find("korvax-0003.png") != std::string::npos; }));
    const std::string err = slurp(dir_.path() / "err.txt");
    EXPECT_NE(err.find((captures / "korvax-0002.png").string()), std::string::npos) << err;
    EXPECT_EQ(err.find("saved the screenshot"), err.rfind("saved the screenshot")) << err;  // said at the first only
    EXPECT_EQ(slurp(captures / "korvax-0001.png"), "mine");
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << err;  // the host's key never reached the test card

    const std::string headless = (dir_.path() / "headless.png").string();
    Child reference =
        Child::spawn({KORVAX_BINARY, "--headless", "--test-picture", "--aspect", "4:3", "--screenshot",
                      "0.5:" + headless, "--idle-escape", "1"},
                     {}, "/dev/null", (dir_.path() / "out2.txt").string(), (dir_.path() / "err2.txt").string());
    ASSERT_EQ(reference.wait_for(patience), 0);
    const test::Picture expected = test::read_png(headless);
    ASSERT_EQ(expected.height, 240);
    for (const char* name : {"korvax-0002.png", "korvax-0003.png"}) {
        const test::Picture saved = test::read_png(captures / name);
        EXPECT_EQ(saved.width, expected.width) << name;
        EXPECT_EQ(saved.height, expected.height) << name;
        EXPECT_TRUE(saved.rgb == expected.rgb) << name;
    }
}

// Without a window manager, as on this server: fullscreen covers the whole
// screen, and the window comes back exactly as it was.
TEST_F(WindowHost, FullscreenCoversTheScreenAndTheWindowComesBackAsItWas) {
    Child korvax = run({"--test-picture"});
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    const std::array<int, 4> windowed = display_.korvax_geometry();
    EXPECT_EQ(windowed[2], 960);  // the largest whole multiple of 320 x 240 that fits 1024 x 768
    EXPECT_EQ(windowed[3], 720);
    const std::array<int, 4> screen{0, 0, 1024, 768};
    for (const auto& [key, held] : {std::pair<KeySym, KeySym>{XK_F11, 0}, {XK_Return, XK_Alt_L}}) {
        const int blue_windowed = display_.count(test_card_blue);
        display_.type(key, held);
        EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_geometry() == screen; }));
        EXPECT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > blue_windowed; }));
        display_.type(key, held);
        EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_geometry() == windowed; }));
        EXPECT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) == blue_windowed; }));
    }
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

// DOSBox's keys where they clash with nothing: Ctrl+F5 saves a screenshot,
// Ctrl+F6 starts and stops a recording of the sound alone, into the captures
// folder; the test card, which any key of the program's ends, goes on.
TEST_F(WindowHost, CtrlF5AndCtrlF6SaveAScreenshotAndTheSoundAsDosboxDoes) {
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    Child korvax = run({"--test-picture"});
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    const auto said = [&](const std::string& text) {
        return display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find(text) != std::string::npos; });
    };
    display_.type(XK_F5, XK_Control_L);
    EXPECT_TRUE(said("saved the screenshot " + (captures / "korvax-0001.png").string()));
    const std::string wav = (captures / "korvax-0001.wav").string();
    display_.type(XK_F6, XK_Control_L);
    ASSERT_TRUE(said("korvax: recording the sound into " + wav + " (Ctrl+F6 stops)\n"));
    EXPECT_TRUE(display_.wait_until([&] {
        return display_.korvax_title() == "Korvax - recording the sound into korvax-0001.wav (Ctrl+F6 stops)";
    })) << display_.korvax_title();
    std::this_thread::sleep_for(300ms);
    display_.type(XK_F6, XK_Control_L);
    EXPECT_TRUE(said("korvax: saved " + wav + ": "));
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title() == "Korvax"; }));
    EXPECT_TRUE(korvax.wait_for(300ms) == std::nullopt);
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
    EXPECT_EQ(test::read_png(captures / "korvax-0001.png").width, 320);
    EXPECT_TRUE(test::wav_is_complete(wav));
    // As long as the line says, whatever share of the wait a loaded machine gave the run.
    const std::string err = slurp(dir_.path() / "err.txt");
    const std::string before = "korvax: saved " + wav + ": ";
    const size_t at = err.find(before);
    ASSERT_NE(at, std::string::npos) << err;
    const double seconds = std::strtod(err.c_str() + at + before.size(), nullptr);
    const double frames = static_cast<double>(std::filesystem::file_size(wav) - 44) / 4;
    EXPECT_GT(frames, 0);
    EXPECT_NEAR(frames / host::mix_rate_hz, seconds, 0.005) << err;
}

// A recording of the sound alone holds what the device played: here the
// speaker's beep as the program fails on its missing pictures. It is saved
// as the run ends.
TEST_F(WindowHost, TheSoundRecordingHoldsWhatIsHeard) {
    test::put_korvax_object(dir_);
    test::write_sound_files(dir_);
    dir_.write("answers.txt", std::string("0\n"));
    Child korvax = run({"--wav", made_wav()}, (dir_.path() / "answers.txt").string());
    ASSERT_TRUE(display_.wait_until([&] { return !display_.korvax_title().empty(); }));
    display_.type(XK_F6, XK_Control_L);
    const std::string err = (dir_.path() / "err.txt").string();
    EXPECT_TRUE(display_.wait_until([&] { return slurp(err).find("korvax: saved ") != std::string::npos; }));
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 1) << slurp(err);
    const std::string wav = slurp(dir_.path() / "data-home" / "korvax" / "captures" / "korvax-0001.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const size_t recorded = sounding_frames(raw_samples(wav.substr(data + 8)));
    const std::string whole = slurp(made_wav());
    const size_t made = sounding_frames(raw_samples(whole.substr(whole.find("data") + 8)));
    EXPECT_GT(recorded, 0u);
    EXPECT_LE(recorded, made);  // what was heard from the key on, no more
}

// Ctrl+F9 ends the run as closing the window does, the program never seeing it.
TEST_F(WindowHost, CtrlF9EndsTheRun) {
    test::put_korvax_object(dir_);
    Child korvax = run({});
    const Rgb grey{170, 170, 170};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(grey) > 200; }));  // the dialog's menu
    display_.type(XK_F9, XK_Control_L);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
    EXPECT_TRUE(slurp(dir_.path() / "out.txt").ends_with("4. Gravis Ultrasound\n>"));
}

// The emulated time the paused title tells, in seconds.
double paused_at(const std::string& title) {
    const std::string lead = "Korvax - paused at ";
    return title.starts_with(lead) ? std::stod(title.substr(lead.size())) : -1;
}

// In the main show (320 x 240) the 960 x 720 window shows each frame
// enlarged three times in one pass, nothing else: held by Pause, the window
// is the frame F12 saves, pixel for pixel.
TEST_F(WindowHost, TheWindowShowsTheFrameEnlargedByWholePixels) {
    test::put_data_files(dir_);
    Child korvax = run({"--setup", "none", "--aspect", "native"});
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    const auto newest = [&] {
        std::filesystem::path last;
        for (const auto& e : std::filesystem::directory_iterator(captures)) last = std::max(last, e.path());
        return test::read_png(last);
    };
    const auto saved = [&] {
        std::error_code none;
        return std::distance(std::filesystem::directory_iterator(captures, none), {});
    };
    // A screenshot now and then until one is of the show's mode.
    ASSERT_TRUE(display_.wait_until([&] { return !display_.korvax_title().empty(); }));
    ASSERT_TRUE(display_.wait_until([&] {
        const auto before = saved();
        display_.type(XK_F12);
        return display_.wait_until([&] { return saved() > before; }, 5s) && newest().height == 240;
    }));
    display_.type(XK_Pause);
    ASSERT_TRUE(display_.wait_until([&] { return paused_at(display_.korvax_title()) >= 0; }));
    const auto before = saved();
    display_.type(XK_F12);
    ASSERT_TRUE(display_.wait_until([&] { return saved() > before && newest().width == 320; }));
    const test::Picture frame = newest();
    ASSERT_EQ(frame.height, 240);
    const std::array<int, 4> at = display_.korvax_geometry();
    ASSERT_EQ(at[2], 960);
    ASSERT_EQ(at[3], 720);
    const std::vector<Rgb> shown = display_.pixels(at[0], at[1], 960, 720);
    size_t differing = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            const size_t from = (static_cast<size_t>(y / 3) * 320 + static_cast<size_t>(x / 3)) * 3;
            const Rgb expected{frame.rgb[from], frame.rgb[from + 1], frame.rgb[from + 2]};
            differing += shown[static_cast<size_t>(y) * 960 + static_cast<size_t>(x)] != expected;
        }
    }
    EXPECT_EQ(differing, 0u);
}

// Pause holds the PC still: emulated time from one pause to the next moves
// no more than the host's time between them while it ran, the time it was
// held not counted. Host keys reach the host alone.
TEST_F(WindowHost, PauseHoldsTheEmulatedTimeAndVolumeKeysStayTheHosts) {
    Child korvax = run({"--test-picture"});
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    display_.type(XK_minus, XK_Control_L);
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title() == "Korvax - volume 90%"; }))
        << display_.korvax_title();
    display_.type(XK_m, XK_Control_L);
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title().starts_with("Korvax - muted"); }));

    display_.type(XK_Pause);
    ASSERT_TRUE(display_.wait_until([&] { return paused_at(display_.korvax_title()) >= 0; }));
    const double first = paused_at(display_.korvax_title());
    std::this_thread::sleep_for(2s);  // held: none of this is the PC's time
    EXPECT_EQ(paused_at(display_.korvax_title()), first);
    const auto running_from = std::chrono::steady_clock::now();
    display_.type(XK_Pause);
    display_.type(XK_Pause);
    ASSERT_TRUE(display_.wait_until([&] {
        const double at = paused_at(display_.korvax_title());
        return at >= 0 && at != first;
    }));
    const double ran_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - running_from).count();
    const double lead_s = 0.05;  // emulated time runs at most this far ahead of the host's, and the title rounds
    EXPECT_LE(paused_at(display_.korvax_title()) - first, ran_s + lead_s);
    display_.type(XK_Pause);
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title() == "Korvax"; })) << display_.korvax_title();
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

// As a user meets it, with nothing set for SDL: no fallback to a window nobody
// sees. (SDL's D-Bus keeps memory to the end when the display fails.)
// F9 starts a recording into the captures folder, named on standard error
// and in the title, and F9 stops it; one still running when the window
// closes is finished then. Each is a video that plays to its end.
TEST_F(WindowHost, F9RecordsIntoTheCapturesFolder) {
    const std::filesystem::path captures = dir_.path() / "data" / "korvax" / "captures";
    Child korvax = run({"--test-picture", "--video-size", "320x240"}, "/dev/null",
                       {"XDG_DATA_HOME=" + (dir_.path() / "data").string()});
    const Rgb blue{0, 0, 170};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(blue) > 1000; }));
    const auto said = [&](const std::string& text) {
        return display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find(text) != std::string::npos; });
    };
    const std::string first = (captures / "korvax-0001.mp4").string(), second = (captures / "korvax-0002.mp4").string();
    display_.type(XK_F9);
    ASSERT_TRUE(said("korvax: recording " + first + " (F9 stops)\n"));
    EXPECT_EQ(display_.korvax_title(), "Korvax - recording korvax-0001.mp4 (F9 stops)");
    display_.type(XK_F9);
    EXPECT_TRUE(said("korvax: saved " + first + ": "));
    EXPECT_EQ(display_.korvax_title(), "Korvax");
    display_.type(XK_F9);
    ASSERT_TRUE(said("korvax: recording " + second + " (F9 stops)\n"));
    display_.type(XK_space);  // the test card's end, and the run's
    EXPECT_TRUE(said("korvax: saved " + second + ": "));
    display_.type(XK_space);  // the end screen's
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
    for (const char* name : {"korvax-0001.mp4", "korvax-0002.mp4"}) {
        const std::filesystem::path file = captures / name;
        std::ostringstream probe;
        probe << FFPROBE_BINARY << " -v error -show_entries stream=codec_name -of csv=p=0 '" << file.string() << "'";
        std::FILE* pipe = ::popen(probe.str().c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string codecs;
        for (int c; (c = std::fgetc(pipe)) != EOF;) codecs.push_back(static_cast<char>(c));
        ::pclose(pipe);
        EXPECT_EQ(codecs, "h264\naac\n") << name;
    }
}

// The mean colour of a part of an RGB picture, its three channels summed.
double mean_of(const std::string& rgb, int width, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int c = 0; c < 3; ++c) sum += static_cast<uint8_t>(rgb[(static_cast<size_t>(y) * width + x) * 3 + c]);
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

// A video's frames as RGB rows, one after the other, as ffmpeg decodes them with the options given.
std::string decoded_frames(const std::filesystem::path& video, const std::string& input_options,
                           const std::string& output_options) {
    std::ostringstream decode;
    decode << FFMPEG_BINARY << " -v error " << input_options << " -i '" << video.string() << "' " << output_options
           << " -f rawvideo -pix_fmt rgb24 -";
    std::FILE* pipe = ::popen(decode.str().c_str(), "r");
    if (pipe == nullptr) return {};
    std::string rgb;
    for (int c; (c = std::fgetc(pipe)) != EOF;) rgb.push_back(static_cast<char>(c));
    ::pclose(pipe);
    return rgb;
}

// With the x-ray on, F12 and F9 keep what the window shows: the picture with
// the panel beside it. A recording keeps the shape it started in: one begun
// without the panel is the picture between black bars, one begun with it the
// picture and its panel.
TEST_F(WindowHost, WithTheXrayF12AndF9SaveThePanelBesideThePicture) {
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    Child korvax = run({"--test-picture", "--video-size", "640x240"});
    const Rgb panel{16, 16, 24};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(test_card_blue) > 1000; }));
    const auto said = [&](const std::string& text) {
        return display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find(text) != std::string::npos; });
    };
    display_.type(XK_F9);
    ASSERT_TRUE(said("recording " + (captures / "korvax-0001.mp4").string()));
    display_.type(XK_F9);
    ASSERT_TRUE(said("saved " + (captures / "korvax-0001.mp4").string()));
    display_.type(XK_F8);
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(panel) > 5000; }));
    display_.type(XK_F12);
    ASSERT_TRUE(said("saved the screenshot"));
    display_.type(XK_F9);
    ASSERT_TRUE(said("recording " + (captures / "korvax-0002.mp4").string()));
    display_.type(XK_F9);
    ASSERT_TRUE(said("saved " + (captures / "korvax-0002.mp4").string()));
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");

    const test::Picture shot = test::read_png(captures / "korvax-0001.png");
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 480);
    size_t panel_pixels = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        panel_pixels += Rgb{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]} == panel;
    }
    EXPECT_GT(panel_pixels, 100000u);
    // The last frame of each recording: its left quarter, and its right one.
    for (const auto& [name, with_panel] : {std::pair{"korvax-0001.mp4", false}, {"korvax-0002.mp4", true}}) {
        SCOPED_TRACE(name);
        const std::string rgb = decoded_frames(captures / name, "-sseof -0.1", "-frames:v 1");
        ASSERT_EQ(rgb.size(), 640u * 240 * 3);
        const double left = mean_of(rgb, 640, 20, 140, 40, 200), right = mean_of(rgb, 640, 500, 620, 40, 200);
        if (with_panel) {
            EXPECT_GT(left, 60);   // the test card's bars
            EXPECT_GT(right, 40);  // the panel: its dark ground and its text
        } else {
            EXPECT_LT(left, 10);  // black bars beside a 4:3 picture
            EXPECT_LT(right, 10);
        }
    }
}

// A recording begun with the x-ray keeps its shape when F8 hides the panel:
// the picture goes on beside black where the panel was.
TEST_F(WindowHost, HidingTheXrayDuringARecordingLeavesThePanelsPlaceBlack) {
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    Child korvax = run({"--test-picture", "--xray", "--video-size", "640x240"});
    const Rgb panel{16, 16, 24};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(panel) > 5000; }));
    const auto said = [&](const std::string& text) {
        return display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find(text) != std::string::npos; });
    };
    const std::filesystem::path video = captures / "korvax-0001.mp4";
    display_.type(XK_F9);
    ASSERT_TRUE(said("recording " + video.string()));
    display_.type(XK_F8);
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(panel) == 0; }));
    display_.type(XK_F9);
    ASSERT_TRUE(said("saved " + video.string()));
    display_.type(XK_space);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");

    // Every frame: a short recording has too few for a seek near its end to land after the hide.
    const std::string frames = decoded_frames(video, "", "");
    constexpr size_t frame_bytes = 640u * 240 * 3;
    ASSERT_GE(frames.size(), 2 * frame_bytes);
    ASSERT_EQ(frames.size() % frame_bytes, 0u);
    const std::string first = frames.substr(0, frame_bytes), last = frames.substr(frames.size() - frame_bytes);
    EXPECT_GT(mean_of(first, 640, 20, 140, 40, 200), 60);   // the test card's bars
    EXPECT_GT(mean_of(first, 640, 500, 620, 40, 200), 40);  // the panel
    EXPECT_GT(mean_of(last, 640, 20, 140, 40, 200), 60);
    EXPECT_LT(mean_of(last, 640, 340, 620, 20, 220), 10);  // black in the panel's place
}

// A window run with keys typed at uneven moments, recorded, then replayed
// headless: the replay's frame log is the one taken in the window, line for
// line, and the run ends with the same status.
TEST_F(WindowHost, ARecordedWindowRunReplaysHeadlessFrameForFrame) {
    test::put_data_files(dir_);
    const std::string record = (dir_.path() / "run.txt").string(), shown = (dir_.path() / "shown.log").string();
    Child korvax = run({"--record", record, "--frame-log", shown});
    const Rgb grey{170, 170, 170};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(grey) > 200; }));
    std::this_thread::sleep_for(137ms);
    display_.type(XK_0);
    std::this_thread::sleep_for(61ms);
    display_.type(XK_Return);
    const Rgb opening_stripe{101, 101, 255};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(opening_stripe) > 1000; }));
    std::this_thread::sleep_for(433ms);
    display_.type(XK_a);
    std::this_thread::sleep_for(1207ms);
    display_.type(XK_space);
    display_.type(XK_Escape);
    ASSERT_TRUE(
        display_.wait_until([&] { return slurp(dir_.path() / "out.txt").find("Read the .nfo") != std::string::npos; }));
    display_.type(XK_space);
    ASSERT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
    const std::string recorded = slurp(record);
    EXPECT_NE(recorded.find(" key 011B\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(" end 0\n"), std::string::npos) << recorded;

    const std::string replayed = (dir_.path() / "replayed.log").string();
    Child replay = Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir_.path().string(), "--replay", record,
                                 "--frame-log", replayed},
                                {}, "/dev/null", (dir_.path() / "replay-out.txt").string(),
                                (dir_.path() / "replay-err.txt").string());
    EXPECT_EQ(replay.wait_for(patience), 0) << slurp(dir_.path() / "replay-err.txt");
    const std::string window_log = slurp(shown);
    EXPECT_GT(std::count(window_log.begin(), window_log.end(), '\n'), 100);
    EXPECT_TRUE(slurp(replayed) == window_log) << "the replay's frame log differs from the window's";
}

// The frame log's lines, split where its times go back: the pieces of a run with seeks in it.
std::vector<std::vector<std::string>> pieces_of(const std::string& log) {
    std::vector<std::vector<std::string>> pieces(1);
    std::istringstream lines(log);
    double last_ms = -1;
    for (std::string line; std::getline(lines, line);) {
        const double ms = std::stod(line.substr(line.find(' ') + 1));
        if (ms < last_ms) pieces.emplace_back();
        pieces.back().push_back(line);
        last_ms = ms;
    }
    return pieces;
}

// A headless run of the whole intro on a Sound Blaster 16 to 40 s, recorded and logged: a window that replays
// it (with no key of the program's typed) goes where the headless run went, for the host's clock makes no
// stop of its own in a replay, however busy the host is.
void record_headless_run(const test::TempDir& dir, const std::string& record, const std::string& log) {
    Child made = Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir.path().string(), "--setup", "sb16",
                               "--idle-escape", "0", "--time-limit", "40", "--record", record, "--frame-log", log},
                              {}, "/dev/null", "/dev/null", "/dev/null");
    ASSERT_EQ(made.wait_for(patience), 3);
}

// Seeks back and forward, paused and not: every frame shown after each is the
// frame the headless run makes at that time, and the record the window leaves
// replays headless to the same end.
TEST_F(WindowHost, AfterEverySeekTheFramesAreTheHeadlessRunsFramesOfThatTime) {
    test::put_data_files(dir_);
    const std::string made = (dir_.path() / "made.txt").string(), whole = (dir_.path() / "whole.log").string();
    ASSERT_NO_FATAL_FAILURE(record_headless_run(dir_, made, whole));
    const std::string record = (dir_.path() / "run.txt").string(), shown = (dir_.path() / "shown.log").string();
    Child korvax = run({"--replay", made, "--record", record, "--frame-log", shown, "--aspect", "native"});
    const Rgb opening_stripe{101, 101, 255};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(opening_stripe) > 1000; }));
    std::this_thread::sleep_for(1500ms);
    display_.type(XK_Left, XK_Control_L);  // 5 s back: to the dialog's text
    std::this_thread::sleep_for(1500ms);
    display_.type(XK_Pause);
    ASSERT_TRUE(display_.wait_until([&] { return display_.korvax_title().find("paused at") != std::string::npos; }));
    const std::string paused_title = display_.korvax_title();
    display_.type(XK_Right, XK_Control_L);  // 5 s on, paused: it lands paused, and shows no frame until a step
    ASSERT_TRUE(display_.wait_until([&] {
        const std::string now = display_.korvax_title();
        return now.find("paused at") != std::string::npos && now != paused_title;
    }));
    const std::string landed_title = display_.korvax_title();
    display_.type(XK_F12);  // the picture the seek landed on
    ASSERT_TRUE(display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find("saved the screenshot") != std::string::npos; }));
    display_.type(XK_period);  // a refresh, and paused again a refresh later
    ASSERT_TRUE(display_.wait_until([&] {
        const std::string now = display_.korvax_title();
        return now.find("paused at") != std::string::npos && now != landed_title;
    }));
    const auto seconds_in = [](const std::string& title) { return std::stod(title.substr(title.find(" at ") + 4)); };
    const double stepped_ms = 1000 * (seconds_in(display_.korvax_title()) - seconds_in(landed_title));
    EXPECT_GT(stepped_ms, 0);
    EXPECT_LT(stepped_ms, 20);
    display_.type(XK_Pause);
    std::this_thread::sleep_for(500ms);
    display_.type(XK_Home, XK_Control_L);  // power-on, with the same answers
    std::this_thread::sleep_for(2000ms);
    ::kill(korvax.pid, SIGTERM);
    ASSERT_EQ(korvax.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");

    std::map<std::string, std::string> headless_at;  // by frame number and time
    {
        std::istringstream lines(slurp(whole));
        for (std::string line; std::getline(lines, line);) headless_at[line.substr(0, line.find(' ', line.find(' ') + 1))] = line;
    }
    // Where the log goes back: at the seek back and at power-on; the seek forward skips on within a piece.
    const auto pieces = pieces_of(slurp(shown));
    ASSERT_EQ(pieces.size(), 3u);
    for (size_t p = 0; p < pieces.size(); ++p) {
        SCOPED_TRACE("piece " + std::to_string(p));
        ASSERT_FALSE(pieces[p].empty());
        for (const std::string& line : pieces[p]) {
            const auto same = headless_at.find(line.substr(0, line.find(' ', line.find(' ') + 1)));
            ASSERT_NE(same, headless_at.end()) << line;
            ASSERT_EQ(same->second, line);
        }
    }
    EXPECT_LT(std::stod(pieces[2].front().substr(pieces[2].front().find(' ') + 1)), 20.0);  // power-on again
    // What F12 saved where the seek landed is the frame of the last refresh before that moment, pixel for pixel.
    const auto paused_ms = [](const std::string& title) { return 1000 * std::stod(title.substr(title.find(" at ") + 4)); };
    const double landed_ms = paused_ms(landed_title);
    const test::Picture landed = test::read_png(dir_.path() / "data-home" / "korvax" / "captures" / "korvax-0001.png");
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(pc::pixel_hash(landed.rgb.data(), landed.rgb.size())));
    bool found = false;
    for (const auto& [key, line] : headless_at) {
        const double ms = std::stod(line.substr(line.find(' ') + 1));
        if (ms <= landed_ms + 1 && ms > landed_ms - 16 && line.find(hash) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << "landed at " << landed_ms << " ms with " << hash;

    // The record holds the run last played, from power-on: replayed, it stops where the window's did.
    const std::string replayed = (dir_.path() / "replayed.log").string();
    Child replay = Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir_.path().string(), "--replay", record,
                                 "--frame-log", replayed},
                                {}, "/dev/null", "/dev/null", (dir_.path() / "replay-err.txt").string());
    EXPECT_EQ(replay.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "replay-err.txt");
    const auto again = pieces_of(slurp(replayed));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0] == pieces[2]) << again[0].size() << " frames replayed, " << pieces[2].size() << " shown";
}

// --start-at in the window: the frames shown from there are the headless run's; with no answers for the
// dialog it would have to pass unseen, one line and status 2.
TEST_F(WindowHost, StartAtShowsTheRunFromThatMoment) {
    test::put_data_files(dir_);
    const std::string shown = (dir_.path() / "shown.log").string(), whole = (dir_.path() / "whole.log").string();
    const std::string made = (dir_.path() / "made.txt").string();
    ASSERT_NO_FATAL_FAILURE(record_headless_run(dir_, made, whole));
    Child korvax = run({"--replay", made, "--start-at", "6.5", "--frame-log", shown});
    std::this_thread::sleep_for(1500ms);
    ::kill(korvax.pid, SIGTERM);
    ASSERT_EQ(korvax.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");
    const auto pieces = pieces_of(slurp(shown));
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_GT(pieces[0].size(), 10u);
    const double first_ms = std::stod(pieces[0].front().substr(pieces[0].front().find(' ') + 1));
    EXPECT_GE(first_ms, 6500.0);
    EXPECT_LT(first_ms, 6520.0);
    const std::string log = slurp(whole);
    const size_t from = log.find(pieces[0].front());
    ASSERT_NE(from, std::string::npos);
    std::istringstream lines(log.substr(from));
    for (const std::string& line : pieces[0]) {
        std::string same;
        std::getline(lines, same);
        ASSERT_EQ(same, line);
    }

    Child unanswered = run({"--start-at", "20"});
    EXPECT_EQ(unanswered.wait_for(patience), 2);
    const std::string err = slurp(dir_.path() / "err.txt");
    EXPECT_NE(err.find("korvax: --start-at: the dialog comes before that time"), std::string::npos) << err;
}

// The sound of a run shown from a moment on (a seek's, --start-at's) is the
// headless run's from there, once the resampler has settled (100 ms).
TEST_F(WindowHost, TheSoundFromAMomentOnIsTheHeadlessRunsSound) {
    test::put_data_files(dir_);
    const std::string made = (dir_.path() / "made.txt").string();
    ASSERT_NO_FATAL_FAILURE(record_headless_run(dir_, made, (dir_.path() / "whole.log").string()));
    Child korvax = run({"--replay", made, "--start-at", "5", "--wav", made_wav()});
    std::this_thread::sleep_for(2500ms);
    ::kill(korvax.pid, SIGTERM);
    ASSERT_EQ(korvax.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");
    const std::string whole_wav = (dir_.path() / "whole.wav").string();
    Child headless = Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir_.path().string(), "--replay", made,
                                   "--time-limit", "9", "--wav", whole_wav},
                                  {}, "/dev/null", "/dev/null", "/dev/null");
    EXPECT_EQ(headless.wait_for(patience), 3);
    const std::vector<int16_t> shown = raw_samples(slurp(made_wav()).substr(44));
    const std::vector<int16_t> whole = raw_samples(slurp(whole_wav).substr(44));
    constexpr size_t from = 2 * (5 * 48000 + 4800);  // 5.1 s, stereo samples
    ASSERT_GT(shown.size(), from + 2 * 48000);
    const size_t to = std::min(shown.size(), whole.size()) - 2 * 4800;  // the window's last 100 ms are its end's
    double both = 0, shown_power = 0, whole_power = 0;
    for (size_t i = from; i < to; ++i) {
        both += static_cast<double>(shown[i]) * whole[i];
        shown_power += static_cast<double>(shown[i]) * shown[i];
        whole_power += static_cast<double>(whole[i]) * whole[i];
    }
    ASSERT_GT(whole_power, 0);
    EXPECT_GT(both / std::sqrt(shown_power * whole_power), 0.9999);
}

// A record replayed in the window: the title says so; a key typed ends the
// replay and the run goes on live. Once the program has ended, a seek back
// still runs the timeline again from power-on.
TEST_F(WindowHost, AReplayGoesLiveAtAKeyAndASeekWorksAfterTheEnd) {
    test::put_data_files(dir_);
    const std::string quick = (dir_.path() / "quick.txt").string(), long_run = (dir_.path() / "long.txt").string();
    for (const auto& [record, keys] : {std::pair{quick, "1:esc"}, {long_run, "4:esc"}}) {
        Child made = Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir_.path().string(), "--setup", "none",
                                   "--keys", keys, "--record", record},
                                  {}, "/dev/null", "/dev/null", "/dev/null");
        ASSERT_EQ(made.wait_for(patience), 0);
    }

    const std::string again = (dir_.path() / "again.txt").string();
    Child replay = run({"--replay", long_run, "--record", again});
    ASSERT_TRUE(display_.wait_until([&] { return display_.korvax_title().find("replaying") != std::string::npos; }));
    std::this_thread::sleep_for(1000ms);
    display_.type(XK_a);
    EXPECT_TRUE(display_.wait_until([&] {
        return display_.korvax_title().find("live: the replay ended at a key") != std::string::npos;
    }));
    std::this_thread::sleep_for(4000ms);  // past the recorded Escape, which never comes
    ::kill(replay.pid, SIGTERM);
    EXPECT_EQ(replay.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");
    const std::string rerecorded = slurp(again);
    EXPECT_NE(rerecorded.find(" key 1E61\n"), std::string::npos) << rerecorded;
    EXPECT_EQ(rerecorded.find(" key 011B\n"), std::string::npos) << rerecorded;
    EXPECT_NE(rerecorded.find(" stop 143\n"), std::string::npos) << rerecorded;

    const std::string shown = (dir_.path() / "shown.log").string();
    Child ended = run({"--replay", quick, "--frame-log", shown});
    ASSERT_TRUE(display_.wait_until([&] { return display_.korvax_title().find("has ended") != std::string::npos; }));
    display_.type(XK_Left, XK_Control_L);
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title().find("has ended") == std::string::npos; }));
    // It runs on to the recorded end and ends again.
    EXPECT_TRUE(display_.wait_until([&] { return display_.korvax_title().find("has ended") != std::string::npos; }));
    display_.type(XK_space);
    EXPECT_EQ(ended.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
    EXPECT_EQ(pieces_of(slurp(shown)).size(), 2u);
}

// F9's recording goes on through a slowing, a seek back and a pause, and is
// saved whole: its frames' times, counted in the time played, only go on.
TEST_F(WindowHost, ARecordingGoesOnThroughSpeedsSeeksAndPauses) {
    test::put_data_files(dir_);
    const std::filesystem::path captures = dir_.path() / "data-home" / "korvax" / "captures";
    Child korvax = run({"--setup", "sb16"});
    const Rgb opening_stripe{101, 101, 255};
    ASSERT_TRUE(display_.wait_until([&] { return display_.count(opening_stripe) > 1000; }));
    const auto said = [&](const std::string& text) {
        return display_.wait_until([&] { return slurp(dir_.path() / "err.txt").find(text) != std::string::npos; });
    };
    display_.type(XK_F9);
    ASSERT_TRUE(said("recording " + (captures / "korvax-0001.mp4").string()));
    display_.type(XK_Down, XK_Control_L);  // 1/2
    std::this_thread::sleep_for(800ms);
    display_.type(XK_Left, XK_Control_L);
    std::this_thread::sleep_for(800ms);
    display_.type(XK_Pause);
    std::this_thread::sleep_for(300ms);
    display_.type(XK_F12);
    ASSERT_TRUE(said("saved the screenshot"));
    display_.type(XK_F9);  // stopped while paused: saved once the sound has caught up with its end
    display_.type(XK_Pause);
    ASSERT_TRUE(said("saved " + (captures / "korvax-0001.mp4").string()));
    ::kill(korvax.pid, SIGTERM);
    EXPECT_EQ(korvax.wait_for(patience), 128 + SIGTERM) << slurp(dir_.path() / "err.txt");
    std::ostringstream probe;
    probe << FFPROBE_BINARY << " -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '"
          << (captures / "korvax-0001.mp4").string() << "'";
    std::FILE* pipe = ::popen(probe.str().c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> times;
    for (char line[64]; std::fgets(line, sizeof line, pipe) != nullptr;) times.push_back(std::atof(line));
    ::pclose(pipe);
    ASSERT_GT(times.size(), 20u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST(WindowHostWithoutDisplay, SaysSoInOneLineAndPointsToHeadless) {
    for (const char* display : {"DISPLAY", "DISPLAY=:8237"}) {
        SCOPED_TRACE(display);
        test::TempDir dir;
        Child korvax = Child::spawn({KORVAX_BINARY, "--dir", dir.path().string()},
                                    {display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ASAN_OPTIONS=detect_leaks=0"},
                                    "/dev/null", (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
        EXPECT_EQ(korvax.wait_for(patience), 69);
        const std::string err = slurp(dir.path() / "err.txt");
        EXPECT_NE(err.find("--headless"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

}  // namespace
