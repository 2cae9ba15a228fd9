// How a headless run with outputs ends: a long hold at the end of a video
// written a block at a time, in bounded memory, and stopped by SIGINT within
// it; a second SIGINT while the outputs are finished cuts them short and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// korvax started as a user starts it, its standard error on a file, its ending and peak memory kept.
struct Korvax {
    pid_t pid = -1;
    std::optional<int> status;
    long peak_kib = 0;

    Korvax(const std::vector<std::string>& arguments, const fs::path& err) {
        pid = ::fork();
        if (pid != 0) return;
        // In the sanitizer build, freed memory kept aside for checking would count as the run's own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv{const_cast<char*>(KORVAX_BINARY)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KORVAX_BINARY, argv.data());
        ::_exit(127);
    }
    ~Korvax() {
        if (!status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool ended() {
        if (status) return true;
        int raw = 0;
        rusage usage{};
        if (::wait4(pid, &raw, WNOHANG, &usage) != pid) return false;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        peak_kib = usage.ru_maxrss;
        return true;
    }
    // Waits for the end, bounded only to end a broken run.
    std::optional<int> wait() {
        for (auto end = std::chrono::steady_clock::now() + 120s; !ended() && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(10ms);
        }
        return status;
    }
};

double duration_of(const fs::path& file) {
    const std::string text = test::output_of(
        std::string(FFPROBE_BINARY) + " -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
    return text.empty() ? -1 : std::stod(text);
}

class RunEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(FFPROBE_BINARY)) GTEST_SKIP() << "no ffprobe to read videos with";
    }
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    // The test card for a fifth of a second, into a small lossless video at a frame a second.
    std::vector<std::string> card_video(const std::string& name, const std::string& hold) const {
        return {"--headless",   "--test-picture", "--keys",      "0.2:space", "--video",      file(name),
                "--video-size", "64x48",          "--video-fps", "1",         "--video-hold", hold};
    }

    test::TempDir dir_;
};

TEST_F(RunEnd, ALongHoldTakesNoMoreMemoryThanARunWithout) {
    Korvax without(card_video("without.mkv", "0"), file("without.err"));
    ASSERT_EQ(without.wait(), 0) << test::slurp(file("without.err"));
    Korvax held(card_video("held.mkv", "600"), file("held.err"));
    ASSERT_EQ(held.wait(), 0) << test::slurp(file("held.err"));
    EXPECT_LT(held.peak_kib - without.peak_kib, 50 * 1024)
        << "a 600 s hold peaks at " << held.peak_kib << " KiB, the run without it at " << without.peak_kib;
    EXPECT_NEAR(duration_of(file("held.mkv")), 600.2, 1.0);
}

// SIGINT during a hold of days: the run ends as a stopped run does, the file
// finished where the hold had come to, and plays.
TEST_F(RunEnd, SigintDuringAHoldEndsItWithAPlayableFile) {
    Korvax run(card_video("held.mkv", "1000000"), file("held.err"));
    const auto grown = [&] {
        std::error_code none;
        return fs::file_size(file("held.mkv.partial"), none) > 20000 && !none;
    };
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !run.ended() && !grown() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(::kill(run.pid, SIGINT), 0) << "the run ended by itself: " << test::slurp(file("held.err"));
    EXPECT_EQ(run.wait(), 130) << test::slurp(file("held.err"));
    const double seconds = duration_of(file("held.mkv"));
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 1000000.0);
    EXPECT_FALSE(fs::exists(file("held.mkv.partial")));
}

// A frame log into a FIFO that is never read holds the run at its write; a
// first SIGINT cannot finish it, a second ends the run at once: it names
// each output it cut short, the WAVE's partial beside the file that was
// there, and ends with status 74.
TEST_F(RunEnd, ASecondSigintCutsTheOutputsShortAndSaysWhich) {
    const fs::path fifo = dir_.path() / "frames.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // open, never read
    ASSERT_GE(reader, 0);
    dir_.write("sound.wav", std::string("an older sound"));
    Korvax run({"--headless", "--test-picture", "--time-limit", "100000", "--idle-escape", "0", "--frame-log",
                fifo.string(), "--wav", file("sound.wav")},
               file("err"));
    // The pipe full and the run waiting to write more into it.
    const auto held = [&] {
        int waiting = 0;
        const std::string waits_in = test::slurp("/proc/" + std::to_string(run.pid) + "/wchan");
        return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= 32768 &&
               waits_in.find("pipe_write") != std::string::npos;
    };
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !run.ended() && !held() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(::kill(run.pid, SIGINT), 0) << "the run ended by itself: " << test::slurp(file("err"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(run.ended()) << "the first SIGINT could finish the frame log after all";
    ASSERT_EQ(::kill(run.pid, SIGINT), 0);
    EXPECT_EQ(run.wait(), 74);
    ::close(reader);
    const std::string err = test::slurp(file("err"));
    EXPECT_NE(err.find("korvax: stopped again while finishing; what was being written is cut short:\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("korvax: " + fifo.string() + " was cut short\n"), std::string::npos) << err;
    EXPECT_NE(err.find("korvax: " + file("sound.wav") + " was cut short; what was written is in " + file("sound.wav") +
                       ".partial\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(test::slurp(file("sound.wav")), "an older sound");
    EXPECT_TRUE(fs::exists(file("sound.wav.partial")));
}

}  // namespace
