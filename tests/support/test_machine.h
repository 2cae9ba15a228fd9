#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/audio.h"
#include "pc/core/clock.h"
#include "pc/core/frame.h"
#include "pc/core/host_link.h"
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

// What a test keeps of each frame the VGA hands over.
struct FrameRecord {
    uint64_t number;
    int64_t time_ps;
    int width;
    int height;
    uint16_t start_address;
    uint8_t pel_panning;
    uint64_t pixel_hash;
};

// What a host heard from one source, in the source's own format.
struct HeardAudio {
    pc::AudioFormat format;
    std::vector<int64_t> run_starts_ps;
    std::vector<uint8_t> bytes;  // every run, one after the other

    // Signed 16-bit samples as they came (interleaved when stereo), taken out.
    std::vector<int16_t> take_signed16() {
        std::vector<int16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        bytes.clear();
        return out;
    }
};

// A host that types a fixed console input and keeps what the machine prints
// and, when asked, the frames it scans out and what it plays.
class TestHost final : public pc::HostLink {
public:
    explicit TestHost(std::string input = {}) : input_(std::move(input)) {}

    void console_write(std::string_view text) override { output.append(text); }
    int console_read() override {
        if (position_ < input_.size()) return static_cast<unsigned char>(input_[position_++]);
        return input_waits_for_keyboard ? pc::console_nothing_yet : -1;
    }
    void diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
    bool wants_frames() const override { return keep_frames; }
    void frame(const pc::Frame& f) override {
        frames.push_back({f.number, f.time_ps, f.width, f.height, f.start_address, f.pel_panning, f.pixel_hash});
        if (frame_probe) {
            frame_probe(f);
        } else {
            last_frame = f;
        }
    }
    bool wants_audio() const override { return keep_audio; }
    void audio(const pc::AudioBlock& block) override {
        HeardAudio& h = heard[static_cast<size_t>(block.source)];
        h.format = block.format;
        if (h.run_starts_ps.empty() || h.run_starts_ps.back() != block.run_start_ps || block.first_frame == 0) {
            h.run_starts_ps.push_back(block.run_start_ps);
        }
        h.bytes.insert(h.bytes.end(), block.bytes.begin(), block.bytes.end());
    }
    void play_until(int64_t until_ps) override { played_until_ps = until_ps; }
    HeardAudio& heard_from(pc::AudioSource source) { return heard[static_cast<size_t>(source)]; }

    std::string output;
    std::vector<std::string> diagnostics;
    bool input_waits_for_keyboard = false;  // once the input is used up, as a window host does
    bool keep_frames = false;
    std::vector<FrameRecord> frames;
    pc::Frame last_frame;                               // kept when there is no probe
    std::function<void(const pc::Frame&)> frame_probe;  // sees every frame as it is handed over
    bool keep_audio = false;
    std::array<HeardAudio, pc::audio_source_count> heard;
    int64_t played_until_ps = 0;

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
