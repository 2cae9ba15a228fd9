#pragma once

// A terminal of the test's own (a pseudo-terminal): a child's standard
// output and error opened on its path write to it as to a user's terminal,
// and the test reads what it shows. Output is shown byte for byte (no
// newline made into a carriage return and a newline).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace test {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
        // Held open here so that the terminal outlives each child that writes to it.
        follower_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios modes{};
        if (follower_ < 0 || ::tcgetattr(follower_, &modes) != 0) return;
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(follower_, TCSANOW, &modes);
        reader_ = std::thread([this] { read_all(); });
    }
    ~PseudoTerminal() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (follower_ >= 0) ::close(follower_);
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Where a child opens it; empty when there is no terminal to be had.
    const std::string& path() const { return path_; }

    // Everything written to it so far.
    std::string shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    void read_all() {
        char buffer[4096];
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.append(buffer, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    int follower_ = -1;
    std::string path_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string shown_;
};

}  // namespace test
