#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host_link.h"
#include "pc/machine.h"

namespace test {

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvax-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) const {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    void make_read_only(const std::string& name) const {
        std::filesystem::permissions(path_ / name,
                                     std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }

private:
    std::filesystem::path path_;
};

// A host that types a fixed console input and keeps what the machine prints.
class TestHost final : public pc::HostLink {
public:
    explicit TestHost(std::string input = {}) : input_(std::move(input)) {}

    void console_write(std::string_view text) override { output.append(text); }
    int console_read() override {
        return position_ < input_.size() ? static_cast<unsigned char>(input_[position_++]) : -1;
    }
    void diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }

    std::string output;
    std::vector<std::string> diagnostics;

private:
    std::string input_;
    size_t position_ = 0;
};

// A fresh machine on a virtual clock, with its DOS directory in a folder of its own.
struct TestMachine {
    explicit TestMachine(std::string input = {}, pc::MachineSettings settings = {})
        : host(std::move(input)), machine(with_dir(std::move(settings)), clock, host) {}

    pc::MachineSettings with_dir(pc::MachineSettings settings) {
        settings.dos_directory = dir.path();
        return settings;
    }

    TempDir dir;
    TestHost host;
    pc::VirtualClock clock;
    pc::Machine machine;
};

}  // namespace test
