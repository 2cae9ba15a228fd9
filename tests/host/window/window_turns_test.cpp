// The window takes its events at its clock's turns, not inside frames: it
// answers its close even while the PC runs behind the host and its waits
// never sleep (a slow host, or a fast run).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/base/options.h"
#include "host/window/window.h"
#include "support/test_machine.h"

namespace {

// Each millisecond of the PC's costs the host 5 ms; a close comes after a few.
// Returns 99 when the run went on to its end without the window closing.
int behind_the_host(pc::Cpu& cpu) {
    for (int i = 0; i < 2000; ++i) {
        if (i == 5) {
            SDL_Event close{};
            close.type = SDL_QUIT;
            SDL_PushEvent(&close);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cpu.wait_until(cpu.now_ps() + pc::ps_per_ms);
    }
    return 99;
}

TEST(WindowTurns, TheWindowAnswersItsCloseWhileThePcIsBehind) {
    test::TempDir dir;
    host::HostOptions options;
    options.directory = dir.path();
    options.window_scale = 1;
    // In a process of its own: SDL's dummy drivers, and nothing of theirs left to the leak check.
    EXPECT_EXIT(
        {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
            std::FILE* out = std::fopen((dir.path() / "out.txt").c_str(), "w");
            ::_exit(host::run_window(options, behind_the_host, out, stderr));
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
