// Every tool's outputs as the common writer writes them, run as a user runs
// the tools: through a FIFO, a pseudo-terminal and /dev/stdout as they are;
// a full disk (a limit on the file size, swept over the output's length),
// a folder, a link and a partial in the way, none of which loses a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/dsmf_builder.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"
#include "tools/picture/png_file.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string err;
};

// The tool run with its standard error kept (through a pipe, which no limit
// on file sizes stops) and, when given, such a limit.
Ran run_tool(const std::vector<std::string>& argv, rlim_t file_size_limit = RLIM_INFINITY) {
    int error_pipe[2];
    if (::pipe(error_pipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (file_size_limit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG, as on a full disk
            const rlimit limit{file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(error_pipe[1], 2);
        ::close(error_pipe[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(error_pipe[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = ::read(error_pipe[0], buffer, sizeof buffer)) > 0;)
        ran.err.append(buffer, static_cast<size_t>(n));
    ::close(error_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

// Everything a folder holds, by name.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// One output of one tool: the command that writes it to OUT, and whether a cut-off file is kept.
struct ToolOutput {
    std::string name;
    std::function<std::vector<std::string>(const test::TempDir& inputs, const std::string& out)> command;
    bool recording = false;
};

// The inputs every tool reads, made once.
const test::TempDir& inputs() {
    static const test::TempDir* made = [] {
        auto* dir = new test::TempDir;
        dir->write("song.dsm", test::two_looping_rows().dsmf());
        test::Mod mod;
        mod.samples = {{.data = std::vector<int8_t>(256, 50), .loop_start = 0, .loop_length = 256}};
        mod.patterns = {{{.note = "C-2", .sample = 1}}};
        dir->write("song.mod", mod.bytes());
        picture_tools::RgbImage picture(64, 40);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x) picture.at(x, y) = {x / 63.0f, y / 39.0f, 0.5f};
        }
        std::string error;
        picture_tools::write_png((dir->path() / "picture.png").string(), picture, error);
        dir->write("mesh.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"));
        return dir;
    }();
    return *made;
}

std::string in(const test::TempDir& dir, const char* name) { return (dir.path() / name).string(); }

const std::vector<ToolOutput>& tool_outputs() {
    static const std::vector<ToolOutput> outputs = {
        {"dsmf-play --wav",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{DSMF_PLAY_BINARY, "--wav", out, in(i, "song.dsm")};
         },
         true},
        {"dsmf-play --trace",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{DSMF_PLAY_BINARY, "--trace", out, in(i, "song.dsm")};
         },
         true},
        {"mod2dsmf",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{MOD2DSMF_BINARY, in(i, "song.mod"), out};
         }},
        {"png2pcx",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{PNG2PCX_BINARY, in(i, "picture.png"), out};
         }},
        {"png2pcx --preview",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{PNG2PCX_BINARY, "--preview", out, in(i, "picture.png"), "/dev/null"};
         }},
        {"korvax-object-preview",
         [](const test::TempDir&, const std::string& out) {
             return std::vector<std::string>{KORVAX_OBJECT_PREVIEW, "--frames", "2", KORVAX_OBJECT_FILE, out};
         }},
        {"korvax-obj2object",
         [](const test::TempDir& i, const std::string& out) {
             return std::vector<std::string>{KORVAX_OBJ2OBJECT, "--quiet", in(i, "mesh.obj"), out};
         }},
    };
    return outputs;
}

// The bytes a tool writes to an ordinary new file.
std::vector<uint8_t> clean_output(const ToolOutput& tool) {
    test::TempDir dir;
    const Ran ran = run_tool(tool.command(inputs(), (dir.path() / "out").string()));
    EXPECT_EQ(ran.status, 0) << tool.name << ": " << ran.err;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out"})) << tool.name;
    return dir.read("out");
}

TEST(ToolOutputs, AFifoIsWrittenThroughAndNothingIsMadeBesideIt) {
    for (const ToolOutput& tool : tool_outputs()) {
        const std::vector<uint8_t> expected = clean_output(tool);
        test::TempDir dir;
        const fs::path fifo = dir.path() / "out";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        std::vector<uint8_t> got;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            uint8_t buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
            ::close(fd);
        });
        const Ran ran = run_tool(tool.command(inputs(), fifo.string()));
        reader.join();
        EXPECT_EQ(ran.status, 0) << tool.name << ": " << ran.err;
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out"})) << tool.name;
        EXPECT_TRUE(fs::is_fifo(fifo)) << tool.name;
        // A WAVE on a stream says its sizes are unknown; its sound is the same, as loud.
        const size_t from = tool.name.ends_with("--wav") ? 44 : 0;
        ASSERT_EQ(got.size(), expected.size()) << tool.name;
        EXPECT_TRUE(std::equal(got.begin() + from, got.end(), expected.begin() + from)) << tool.name;
    }
}

TEST(ToolOutputs, APseudoTerminalAndStandardOutputAreWrittenThrough) {
    for (const ToolOutput& tool : tool_outputs()) {
        const std::vector<uint8_t> expected = clean_output(tool);
        int master = -1, terminal = -1;
        ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ::tcgetattr(terminal, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal, TCSANOW, &raw);
        const std::string terminal_path = ::ttyname(terminal);
        size_t heard = 0;
        std::thread listener([&] {
            uint8_t buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) heard += static_cast<size_t>(n);
        });
        test::TempDir dir;
        const Ran ran = run_tool(tool.command(inputs(), terminal_path));
        ::close(terminal);  // the listener's read ends once the tool has closed it too
        listener.join();
        ::close(master);
        EXPECT_EQ(ran.status, 0) << tool.name << ": " << ran.err;
        EXPECT_EQ(heard, expected.size()) << tool.name;

        std::string arguments;
        for (const std::string& a : tool.command(inputs(), "/dev/stdout")) arguments += " '" + a + "'";
        const std::string piped = (dir.path() / "piped").string();
        const int status =
            std::system(("bash -c \"set -o pipefail;" + arguments + " 2>/dev/null | cat >'" + piped + "'\"").c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << tool.name;
        EXPECT_EQ(dir.read("piped").size(), expected.size()) << tool.name;
        EXPECT_TRUE(fs::is_symlink("/dev/stdout") || fs::is_character_file("/dev/stdout"));
    }
}

// A full disk at every point of the output: the file that was there stays as
// it was, one line says why, and a whole file leaves no partial behind.
TEST(ToolOutputs, AFullDiskAnywhereLeavesTheOldFileAndEndsWith74) {
    for (const ToolOutput& tool : tool_outputs()) {
        const size_t full = clean_output(tool).size();
        ASSERT_GT(full, 2u) << tool.name;
        const std::set<rlim_t> limits{0, 1, full / 4, full / 2, full - 1};
        for (rlim_t limit : limits) {
            test::TempDir dir;
            const std::vector<uint8_t> own{'m', 'i', 'n', 'e'};
            dir.write("out", own);
            const Ran ran = run_tool(tool.command(inputs(), (dir.path() / "out").string()), limit);
            const std::string at = tool.name + " at " + std::to_string(limit) + " bytes";
            EXPECT_EQ(ran.status, 74) << at << ": " << ran.err;
            EXPECT_EQ(
                std::count(ran.err.begin(), ran.err.end(), '\n') - (ran.err.find(" seconds") != std::string::npos), 1)
                << at << ": " << ran.err;
            EXPECT_NE(ran.err.find("cannot write " + (dir.path() / "out").string() + ": File too large"),
                      std::string::npos)
                << at << ": " << ran.err;
            EXPECT_EQ(dir.read("out"), own) << at;
            std::set<std::string> left = names_in(dir.path());
            if (tool.recording && left.erase("out.partial") == 1) {
                EXPECT_NE(ran.err.find("what was written is in " + (dir.path() / "out.partial").string()),
                          std::string::npos)
                    << at << ": " << ran.err;
            }
            EXPECT_EQ(left, (std::set<std::string>{"out"})) << at;
        }
    }
}

// What is in the way of an output is said and left as it is: a folder, a
// partial of another run, a file that may not be written. A link is
// followed: the file it names gets the new content and the link stays.
TEST(ToolOutputs, WhatIsInTheWayIsLeftAsItIsAndALinkIsFollowed) {
    for (const ToolOutput& tool : tool_outputs()) {
        const std::vector<uint8_t> expected = clean_output(tool);
        test::TempDir dir;
        fs::create_directory(dir.path() / "folder");
        Ran ran = run_tool(tool.command(inputs(), (dir.path() / "folder").string()));
        EXPECT_EQ(ran.status, 74) << tool.name;
        EXPECT_NE(ran.err.find("it is a folder"), std::string::npos) << tool.name << ": " << ran.err;
        EXPECT_TRUE(fs::is_directory(dir.path() / "folder")) << tool.name;

        dir.write("busy", std::string("old"));
        dir.write("busy.partial", std::string("another run's"));
        ran = run_tool(tool.command(inputs(), (dir.path() / "busy").string()));
        EXPECT_EQ(ran.status, 74) << tool.name;
        EXPECT_NE(ran.err.find("busy.partial is in the way"), std::string::npos) << tool.name << ": " << ran.err;
        EXPECT_EQ(dir.read("busy.partial").size(), 13u) << tool.name;
        EXPECT_EQ(dir.read("busy").size(), 3u) << tool.name;

        if (::geteuid() != 0) {
            dir.write("locked", std::string("old"));
            dir.make_read_only("locked");
            ran = run_tool(tool.command(inputs(), (dir.path() / "locked").string()));
            EXPECT_EQ(ran.status, 74) << tool.name;
            EXPECT_NE(ran.err.find("it is read-only"), std::string::npos) << tool.name << ": " << ran.err;
            EXPECT_EQ(dir.read("locked").size(), 3u) << tool.name;
        }

        fs::create_directory(dir.path() / "elsewhere");
        dir.write("elsewhere/real", std::string("old"));
        fs::create_symlink("elsewhere/real", dir.path() / "link");
        ran = run_tool(tool.command(inputs(), (dir.path() / "link").string()));
        EXPECT_EQ(ran.status, 0) << tool.name << ": " << ran.err;
        EXPECT_TRUE(fs::is_symlink(dir.path() / "link")) << tool.name;
        EXPECT_EQ(dir.read("elsewhere/real"), expected) << tool.name;
        EXPECT_EQ(names_in(dir.path() / "elsewhere"), std::set<std::string>{"real"}) << tool.name;
    }
}

}  // namespace
