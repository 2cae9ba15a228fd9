// The console's copy of the screen on a terminal: korvax run with its
// standard output and error on a terminal of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/korvax_object.h"
#include "support/pseudo_terminal.h"
#include "support/test_machine.h"

namespace {

using namespace std::chrono_literals;

struct Shown {
    int status = -1;
    std::string terminal;  // what the terminal shows, standard output and error as they came
    std::string out;       // standard output, where it is a file
};

// The whole program headless, only its object in place: the dialog, then the
// refusal of the missing pictures. Standard output on the terminal, or in a file.
Shown run(const std::vector<std::string>& options, const std::string& input, bool out_on_terminal = true) {
    test::TempDir dir;
    test::put_korvax_object(dir);
    dir.write("in.txt", input);
    test::PseudoTerminal terminal;
    EXPECT_FALSE(terminal.path().empty());
    std::vector<std::string> argv{KORVAX_BINARY, "--headless", "--dir", dir.path().string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::string out = out_on_terminal ? terminal.path() : (dir.path() / "out.txt").string();
    test::Child korvax = test::Child::spawn(argv, {"ASAN_OPTIONS=detect_leaks=0"}, (dir.path() / "in.txt").string(),
                                            out, terminal.path());
    Shown shown;
    shown.status = korvax.wait_for(120s).value_or(-1);
    std::this_thread::sleep_for(100ms);  // the terminal's last bytes read
    shown.terminal = terminal.shown();
    if (!out_on_terminal) shown.out = test::slurp((dir.path() / "out.txt").string());
    return shown;
}

constexpr const char* menu_end = "4. Gravis Ultrasound\n>";

constexpr const char* after_answer = "File not found.\n";  // the music, which the test does not put in place

// Answers the terminal did not echo itself, from a file or from --setup, show
// after the prompt as they do on the screen.
TEST(TerminalCopy, AnswersTypedElsewhereAreEchoedAfterThePrompt) {
    const struct {
        const char* how;
        std::vector<std::string> options;
        std::string input;
    } cases[] = {
        {"from a file", {}, "0\n"},
        {"by --setup", {"--setup", "none"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Shown shown = run(c.options, c.input);
        EXPECT_EQ(shown.status, 1);
        EXPECT_NE(shown.terminal.find(std::string(menu_end) + "0\n" + after_answer), std::string::npos)
            << shown.terminal;
    }
}

// Redirected, standard output is the program's text alone, as ever.
TEST(TerminalCopy, ARedirectedOutputGetsNoEcho) {
    const Shown shown = run({"--setup", "none"}, "", false);
    EXPECT_NE(shown.out.find(std::string(menu_end) + after_answer), std::string::npos) << shown.out;
}

// A line of korvax's own on the terminal starts a line of its own, not after
// the prompt, and the copy ends with a newline: here a stop while the
// program waits for its answer.
TEST(TerminalCopy, KorvaxsOwnLinesStartALineOfTheirOwn) {
    test::TempDir dir;
    test::put_korvax_object(dir);
    const std::string fifo = (dir.path() / "answers").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR);  // an input that never ends
    test::PseudoTerminal terminal;
    test::Child korvax = test::Child::spawn({KORVAX_BINARY, "--headless", "--dir", dir.path().string()},
                                            {"ASAN_OPTIONS=detect_leaks=0"}, fifo, terminal.path(), terminal.path());
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!terminal.shown().ends_with(menu_end) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    ::kill(korvax.pid, SIGTERM);
    EXPECT_EQ(korvax.wait_for(120s), 143);
    ::close(held);
    std::this_thread::sleep_for(100ms);
    const std::string shown = terminal.shown();
    const size_t prompt = shown.find(menu_end);
    ASSERT_NE(prompt, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(prompt + std::string(menu_end).size(), 8), "\nkorvax:") << shown;
    EXPECT_TRUE(shown.ends_with("\n")) << shown;
}

}  // namespace
