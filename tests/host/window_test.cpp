// The window host on a virtual X server of its own, in real time. Waits for
// what must come are bounded only to end a broken run, far past what the
// slowest host takes; nothing is judged by how long anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/korvax_object.h"
#include "support/korvax_pictures.h"
#include "support/sound_files.h"
#include "support/test_machine.h"

// Xlib's macros (None, Bool, Status) would break the headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using Rgb = std::array<uint8_t, 3>;

// How long to wait for what must come before calling the run broken.
constexpr auto patience = 120s;

// A child process with its standard streams on files.
struct Child {
    pid_t pid = -1;

    Child() = default;
    Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)) {}
    Child& operator=(Child&& other) noexcept {
        std::swap(pid, other.pid);
        return *this;
    }

    static Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& in,
                       const std::string& out, const std::string& err) {
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return c;
    }

    // The exit status, or nullopt if it has not ended within the time.
    std::optional<int> wait_for(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// An X server of our own, with a way to look at its screen and type on it.
class VirtualDisplay {
public:
    // Xvfb picks a free display number itself and writes it to the pipe, so parallel tests never share one.
    bool start(const std::string& xvfb, const test::TempDir& dir) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return false;
        const std::string log = (dir.path() / "xvfb.log").string();
        server_.pid = ::fork();
        if (server_.pid == 0) {
            ::dup2(pipe_fds[1], 3);
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(1, 2);
            ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        std::string number;
        pollfd ready{pipe_fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) > 0 &&
               ::read(pipe_fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(pipe_fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }
    ~VirtualDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);  // it removes its lock file on the way out
            server_.wait_for(5s);
        }
    }

    const std::string& name() const { return name_; }

    // How many pixels of the screen have this colour.
    int count(const Rgb& color) {
        Window root = DefaultRootWindow(display_);
        XImage* image = XGetImage(display_, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        int n = 0;
        for (int y = 0; y < 768; y += 2) {
            for (int x = 0; x < 1024; x += 2) {
                const unsigned long p = XGetPixel(image, x, y);
                n += Rgb{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)} == color;
            }
        }
        XDestroyImage(image);
        return n;
    }

    bool wait_until(const std::function<bool()>& seen, std::chrono::milliseconds limit = patience) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (seen()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The title of the window korvax opened, empty while there is none.
    std::string korvax_title() {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::string found;
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count && found.empty(); ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name).starts_with("Korvax")) found = name;
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    void type(KeySym key) {
        XTestFakeMotionEvent(display_, -1, 512, 384, 0);  // the keyboard follows the pointer
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
        std::this_thread::sleep_for(100ms);
    }

private:
    std::string name_;
    Child server_;
    Display* display_ = nullptr;
};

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
    Child run(const std::vector<std::string>& options, const std::string& input = "/dev/null",
              const std::vector<std::string>& more_env = {}) {
        std::vector<std::string> argv{KORVAX_BINARY, "--dir", dir_.path().string()};
        argv.insert(argv.end(), options.begin(), options.end());
        // The display's libraries (D-Bus, the X drivers SDL loads) keep some memory to the end:
        // leak checking stays with the headless runs.
        std::vector<std::string> env{"DISPLAY=" + display_.name(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                     "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + (dir_.path() / "played.raw").string()};
        env.insert(env.end(), more_env.begin(), more_env.end());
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

TEST_F(WindowHost, TheTestPictureFillsAWindowAndClosingItEndsTheRun) {
    Child korvax = run({"--test-picture"});
    const Rgb blue{0, 0, 170}, brown{170, 85, 0}, yellow{255, 255, 85};
    EXPECT_TRUE(display_.wait_until([&] { return display_.count(blue) > 1000; }));
    EXPECT_GT(display_.count(brown), 1000);
    EXPECT_GT(display_.count(yellow), 1000);
    ::kill(korvax.pid, SIGTERM);  // as a window manager's close does, through SDL's quit
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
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
    ::kill(korvax.pid, SIGTERM);
    EXPECT_EQ(korvax.wait_for(patience), 0) << slurp(dir_.path() / "err.txt");
}

TEST_F(WindowHost, TheDialogIsAnsweredByTypingInTheWindow) {
    test::put_korvax_object(dir_);
    test::put_korvax_pictures(dir_);
    test::write_sound_files(dir_);
    Child korvax = run({});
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

// The dialog answered on standard input: a Sound Blaster 16 at 220h, IRQ 5,
// DMA 1, 44100 Hz. The device plays the music through to the end text, and
// the window host says how it went.
TEST_F(WindowHost, TheMusicPlaysOnTheAudioDevice) {
    test::put_korvax_object(dir_);
    test::put_korvax_pictures(dir_);
    test::write_sound_files(dir_);
    dir_.write("answers.txt", std::string("3\n1\n2\n1\n7\n"));
    Child korvax = run({"--audio-stats", "--wav", made_wav()}, (dir_.path() / "answers.txt").string());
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

TEST(WindowHostWithoutDisplay, SaysSoInOneLineAndPointsToHeadless) {
    test::TempDir dir;
    Child korvax = Child::spawn({KORVAX_BINARY, "--dir", dir.path().string()},
                                {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}, "/dev/null",
                                (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
    EXPECT_EQ(korvax.wait_for(patience), 69);
    const std::string err = slurp(dir.path() / "err.txt");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
