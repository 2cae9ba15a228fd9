#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace host {

// A RIFF WAVE file of signed 16-bit stereo, its sizes filled in as it is closed.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::filesystem::path& path, uint32_t rate_hz);
    bool is_open() const { return file_ != nullptr; }
    void write(std::span<const int16_t> stereo_frames);
    // False when something could not be written.
    bool close();

private:
    std::FILE* file_ = nullptr;
    uint64_t data_bytes_ = 0;
    bool failed_ = false;
};

}  // namespace host
