#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/entry.h"
#include "host/base/options.h"
#include "host/base/run_program.h"
#include "pc/chips/keyboard.h"
#include "pc/dos/dos.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/headless_run.h"
#include "support/headless_settings.h"
#include "support/korvax_object.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

constexpr const char* source_menu =
    "\nSelect Sound Source...\n\n0. No Sound\n1. Sound Blaster\n2. Sound Blaster Pro\n3. Sound Blaster 16\n"
    "4. Gravis Ultrasound\n>";

constexpr const char* end_text =
    "This has been another fine release from Veltrane '95!\n"
    "\n"
    "Coding: Ferrix\n"
    "Music & Vector Design: Tanglewave\n"
    "\n"
    "HERE'S HOW TO CONTACT US:\n"
    "\n"
    "Ferrix        ferrix@veltrane.example.org\n"
    "Tanglewave    tanglewave@veltrane.example.org\n"
    "Marrow        marrow@veltrane.example.org\n"
    "\n"
    "\n"
    "Read the .nfo for more info!\n";

using test::headless_settings;

TEST(ProgramRun, NoSoundRunsFromTheDialogToTheEndText) {
    test::TestMachine t("0\n", headless_settings());
    test::put_data_files(t.dir);
    pc::Machine& m = t.machine;
    std::vector<uint8_t> setup_file_during_run;
    bool setup_file_in_folder = true;
    m.at(5 * second, [&] {
        setup_file_during_run = m.dos().written_file("SOUND.CFG").value_or(std::vector<uint8_t>{});
        setup_file_in_folder = t.dir.exists("SOUND.CFG");
    });

    pc::Pc face(m);
    EXPECT_EQ(host::run_program(face, korvax::korvax_main, stderr), 0);
    EXPECT_EQ(setup_file_during_run, std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(setup_file_in_folder);  // the run's layer holds it: the folder is only read
    EXPECT_FALSE(m.dos().written_file("SOUND.CFG").has_value());  // the normal end removes it
    EXPECT_EQ(t.host.output, std::string(source_menu) + end_text);
    EXPECT_TRUE(t.host.diagnostics.empty());  // every step runs: none is passed over
}

TEST(ProgramRun, TheFinalLoopIgnoresOtherKeysAndEndsAtEscape) {
    test::TestMachine t("0\n", headless_settings());
    test::put_data_files(t.dir);
    pc::Machine& m = t.machine;
    for (uint16_t key : {pc::key_words::up, uint16_t{0x1E61}, uint16_t{0x3B00}, pc::key_words::space}) {
        m.keyboard().type_at(second, key);
    }
    m.keyboard().type_at(2 * second, pc::key_words::escape);
    pc::Pc face(m);
    EXPECT_EQ(host::run_program(face, korvax::korvax_main, stderr), 0);
    // The keys wait through the pictures, cut the show short at its first frame
    // and still wait; the Escape among them ends the run as soon as the final
    // picture is up (at 12.2 s), not the idle time after it.
    EXPECT_LT(m.now_ps(), 13 * second);
}

TEST(ProgramRun, ReadKeyGivesAsciiOrTheWholeWord) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    m.keyboard().press(pc::key_words::space);
    m.keyboard().press(pc::key_words::escape);
    m.keyboard().press(pc::key_words::left);
    EXPECT_EQ(korvax::read_key(m), 32);
    EXPECT_EQ(korvax::read_key(m), 27);
    EXPECT_EQ(korvax::read_key(m), 0x4B00);
}

// A run whose options must parse: a refused option fails the test, not only the run.
test::HeadlessRun run_in_process(const std::string& input, const std::vector<std::string>& arguments) {
    const std::string error = host::parse_options(arguments).error;
    EXPECT_TRUE(error.empty()) << error;
    return test::run_headless(input, arguments);
}

TEST(ProgramRun, TwoHeadlessRunsWithTheSameInputGiveTheSameBytes) {
    test::TempDir dir;
    test::put_data_files(dir);
    const std::vector<std::string> args{"--headless", "--dir", dir.path().string(), "--keys", "3:space,4:esc"};
    const test::HeadlessRun first = run_in_process("0\n", args);
    const test::HeadlessRun second_run = run_in_process("0\n", args);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second_run.out);
    EXPECT_EQ(first.err, second_run.err);
    EXPECT_EQ(first.out, std::string(source_menu) + end_text);
}

TEST(ProgramRun, AHeadlessRunStopsAtItsTimeLimit) {
    test::TempDir dir;
    test::put_data_files(dir);
    const test::HeadlessRun c = run_in_process(
        "0\n", {"--headless", "--dir", dir.path().string(), "--idle-escape", "100", "--time-limit", "20"});
    EXPECT_EQ(c.status, 3);
    EXPECT_NE(c.err.find("time limit"), std::string::npos);
}

TEST(ProgramRun, AMissingOrBrokenObjectEndsTheRunBeforeTheDialog) {
    struct Case {
        const char* object;  // null: no file
        const char* printed;
    };
    const Case cases[] = {
        {nullptr, "Could not open KORVAX.001!\n"},
        {"1, 0,300,0,",
         "KORVAX.001: vertex 0 (0, 300, 0) lies 300.0 units from the origin, more than the 254 allowed.\n"},
        {"3, 0,0,0, 9,0,0, 0,9,0, 1, 3,0,1,7,1,",
         "KORVAX.001: face 0, corner 2: vertex 7 does not exist (the vertices are 0 to 2).\n"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        if (c.object != nullptr) dir.write("KORVAX.001", std::string(c.object));
        const test::HeadlessRun run = run_in_process("0\n", {"--headless", "--dir", dir.path().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.printed);
        EXPECT_FALSE(dir.exists("SOUND.CFG"));
    }
}

// What the frame log tells of the show from outside: its 320 x 240 frames,
// a flip wherever the display start changes between two of them. Its eleven
// messages each fade in over 128 frames and out over 127.
constexpr int frames_per_message = 128 + 127;
constexpr int show_frames = 11 * frames_per_message;

struct ShowInLog {
    int flips = 0;
    std::vector<double> flip_ms;   // when each flip's first refresh began
    std::vector<double> frame_ms;  // every 320 x 240 frame
    double last_logged_ms = 0;     // of any frame
};

ShowInLog read_show(const std::filesystem::path& log) {
    ShowInLog show;
    std::ifstream in(log);
    std::string start, last_start;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        uint64_t number = 0;
        double ms = 0;
        int width = 0, height = 0;
        std::string hash;
        fields >> number >> ms >> width >> height >> hash >> start;
        show.last_logged_ms = ms;
        if (width != 320 || height != 240) continue;
        if (!show.frame_ms.empty() && start != last_start) {
            ++show.flips;
            show.flip_ms.push_back(ms);
        }
        show.frame_ms.push_back(ms);
        last_start = start;
    }
    return show;
}

TEST(ProgramRun, AKeyDuringTheShowEndsItAndIsTheFirstKeyTheFinalLoopReads) {
    test::TempDir dir;
    test::put_data_files(dir);
    const auto log = dir.path() / "frames.log";
    constexpr double key_ms = 30000;
    const test::HeadlessRun c = run_in_process("0\n", {"--headless", "--dir", dir.path().string(), "--frame-log",
                                                       log.string(), "--keys", "30:esc", "--idle-escape", "60"});
    EXPECT_EQ(c.status, 0);
    EXPECT_TRUE(c.out.ends_with(end_text));
    const ShowInLog show = read_show(log);
    ASSERT_GT(show.flips, 0);
    EXPECT_LT(show.flips, show_frames);
    // The frame that sees the key flips first; in a fade-in pass one more frame follows.
    const auto before = std::count_if(show.flip_ms.begin(), show.flip_ms.end(), [](double ms) { return ms <= key_ms; });
    const bool in_fade_in = before % frames_per_message < 128;
    EXPECT_EQ(show.flips - before, in_fade_in ? 2 : 1);
    // The final loop took that Escape at once, long before its idle Escape would have come.
    EXPECT_LT(show.last_logged_ms - show.frame_ms.back(), 5000);
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProgramRun, TheProgramAnswersAPipeLikeAUserWould) {
    test::TempDir dir;
    test::put_data_files(dir);
    const auto out = dir.path() / "out.txt";
    const auto err = dir.path() / "err.txt";
    const std::string command = "printf '0\\n' | '" + std::string(KORVAX_BINARY) + "' --headless --dir '" +
                                dir.path().string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(out), std::string(source_menu) + end_text);
    EXPECT_EQ(slurp(err), "");

    const std::string help = std::string("'") + KORVAX_BINARY + "' --help >'" + out.string() + "'";
    EXPECT_EQ(std::system(help.c_str()), 0);
    EXPECT_NE(slurp(out).find("--headless"), std::string::npos);
    const std::string bad = std::string("'") + KORVAX_BINARY + "' --bogus 2>'" + err.string() + "'";
    const int bad_status = std::system(bad.c_str());
    EXPECT_EQ(WEXITSTATUS(bad_status), 2);
    EXPECT_NE(slurp(err).find("unknown option"), std::string::npos);
}

// After the program's own texts, the host says on standard error what it
// knows of the trouble: a data file missing from the folder, where the cards
// are when the sound would not start, and where a silent card was wired.
TEST(ProgramRun, TheHostHintsAtTheWayOutOfTheProgramsTrouble) {
    const struct {
        const char* answers;
        bool music;
        const char* program_says;
        const char* hint;  // empty: none
    } cases[] = {
        {"3\n1\n2\n1\n7\n", true, "Read the .nfo", ""},
        {"3\n1\n2\n1\n7\n", false, "File not found.",
         "korvax: the program could not open KORVAX.003 in DIR: run korvax in the folder that holds the data files "
         "(such as build/release/data), or pass --dir DIR.\n"},
        {"3\n2\n2\n1\n7\n", true, "Error Initializing the Sound System.",
         "korvax: the emulated PC has a Sound Blaster 16 at port 220, IRQ 5, DMA 1 and a Gravis Ultrasound at port "
         "240, IRQ 11: answer the dialog with those (--setup sb16 or --setup gus does), or fit the cards otherwise "
         "(see --help).\n"},
        {"3\n1\n3\n1\n7\n", true, "Read the .nfo",
         "korvax: the Sound Blaster 16 stayed silent: it is on IRQ 5 and DMA 1, but the program set up IRQ 7 and "
         "DMA 1.\n"},
        {"1\n1\n2\n2\n7\n", true, "Read the .nfo",
         "korvax: the Sound Blaster 16 stayed silent: it is on IRQ 5 and DMA 1, but the program set up IRQ 5 and "
         "DMA 3.\n"},
        {"4\n3\n2\n1\n7\n", true, "Read the .nfo",
         "korvax: the Gravis Ultrasound stayed silent: it is on IRQ 11, but the program set up IRQ 5.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        test::TempDir dir;
        test::put_data_files(dir);
        if (!c.music) std::filesystem::remove(dir.path() / "KORVAX.003");
        const test::HeadlessRun r =
            run_in_process(c.answers, {"--headless", "--dir", dir.path().string(), "--keys", "14:esc"});
        EXPECT_NE(r.out.find(c.program_says), std::string::npos) << r.out;
        std::string hint = c.hint;
        if (const size_t at = hint.find(" DIR:"); at != std::string::npos) hint.replace(at + 1, 3, dir.path().string());
        EXPECT_EQ(r.err, hint);
    }
}

// A stop signal while the dialog waits on standard input ends a headless
// run with its status and the WAVE file finished.
TEST(ProgramRun, AStopSignalEndsAHeadlessRunWithItsStatusAndTheFilesFinished) {
    using namespace std::chrono_literals;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        test::put_korvax_object(dir);
        const std::string fifo = (dir.path() / "in").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string wav = (dir.path() / "out.wav").string(), log = (dir.path() / "frames.txt").string();
        test::Child korvax = test::Child::spawn(
            {KORVAX_BINARY, "--headless", "--dir", dir.path().string(), "--wav", wav, "--frame-log", log}, {}, fifo,
            (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
        const int typing = ::open(fifo.c_str(), O_WRONLY);  // standard input stays open: the dialog waits
        ASSERT_GE(typing, 0);
        for (auto waited = 0ms;
             slurp(dir.path() / "out.txt").find("Select Sound Source") == std::string::npos && waited < 120s;
             waited += 20ms) {
            std::this_thread::sleep_for(20ms);
        }
        ::kill(korvax.pid, signal);
        EXPECT_EQ(korvax.wait_for(120s), 128 + signal) << slurp(dir.path() / "err.txt");
        ::close(typing);
        EXPECT_TRUE(test::wav_is_complete(wav));
        EXPECT_TRUE(std::filesystem::exists(log));
    }
}

// The sound setup's file as a link out of the folder: the program is told it
// cannot have it and ends as it does without one; the file outside keeps its
// bytes and the link stays, and the user is told why on standard error.
TEST(ProgramRun, ASetupFileThatLinksOutOfTheFolderIsLeftAloneAndSaid) {
    test::TempDir dir;
    test::put_data_files(dir);
    test::TempDir outside;
    outside.write("victim.txt", "precious");
    std::filesystem::create_symlink(outside.path() / "victim.txt", dir.path() / "SOUND.CFG");
    const auto out = dir.path() / "out.txt";
    const auto err = outside.path() / "err.txt";
    const std::string command = "printf '0\\n' | '" + std::string(KORVAX_BINARY) + "' --headless --dir '" +
                                dir.path().string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(out), std::string(source_menu) + "Please run SETUP.EXE to configure.\n");
    EXPECT_EQ(slurp(err), "korvax: " + (dir.path() / "SOUND.CFG").string() +
                              " is a link that leads out of the DOS folder; DOS does not follow it\n");
    EXPECT_EQ(slurp(outside.path() / "victim.txt"), "precious");
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "SOUND.CFG"), outside.path() / "victim.txt");
}

}  // namespace
