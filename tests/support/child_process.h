#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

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
            for (const std::string& e : env) {
                if (e.find('=') == std::string::npos) {
                    ::unsetenv(e.c_str());  // a name alone: not set at all
                } else {
                    ::putenv(const_cast<char*>(e.c_str()));
                }
            }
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
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// A file's bytes as text; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// What a shell command prints on standard output.
inline std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A WAVE file of the plain 44-byte header whose sizes say the whole file: written to its end and closed.
inline bool wav_is_complete(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t header[44] = {};
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    const auto le32 = [&](int at) {
        return static_cast<long>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                 static_cast<uint32_t>(header[at + 3]) << 24);
    };
    return read && le32(4) == size - 8 && le32(40) == size - 44;
}

}  // namespace test
