#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace common {

// A RIFF WAVE of PCM data with the canonical 44-byte header: the "fmt "
// chunk of 16 bytes, then the "data" chunk.
std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data);

// A WAVE file of signed 16-bit stereo written as it comes, its sizes filled
// in as it is closed; memory stays the same however long it grows.
class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter() { close(); }
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool open(const std::filesystem::path& path, uint32_t rate_hz);
    bool is_open() const { return file_ != nullptr; }
    void write(std::span<const int16_t> stereo_frames);
    // False when something could not be written; error() says why.
    bool close();
    const std::string& error() const { return error_; }

private:
    void fail(const std::string& why);

    std::FILE* file_ = nullptr;
    uint64_t data_bytes_ = 0;
    bool failed_ = false;
    std::string error_;
    std::vector<uint8_t> bytes_;  // the little-endian form of one write, on a big-endian host
};

}  // namespace common
