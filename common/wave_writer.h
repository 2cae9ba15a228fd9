#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/output_writer.h"

namespace common {

// A RIFF WAVE of PCM data with the canonical 44-byte header: the "fmt "
// chunk of 16 bytes, then the "data" chunk.
std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data);

// A WAVE file of signed 16-bit stereo written as it comes through an
// OutputWriter; memory stays the same however long it grows. Its sizes are
// brought up to date after every second of sound, so that a run killed at
// any time leaves a file that plays to within a second of where it was; on
// a stream that cannot be written over (a pipe, a terminal) they say
// "unknown", as streamed WAVE files do. A file that could not be finished
// keeps what was written as NAME.partial, its header saying what it holds.
class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool open(const std::filesystem::path& path, uint32_t rate_hz);
    bool is_open() const { return out_.is_open(); }
    void write(std::span<const int16_t> stereo_frames);
    // Puts the file in place. False when something could not be written; error() says why.
    bool close();
    // Everything written and its sizes said, the file not yet in place: what
    // is written may be gone over (at written_path()) before close().
    bool finish();
    // Whether it is written through as it is (a device, /dev/stdout), so that
    // nothing can be gone over once written.
    bool through() const { return out_.through(); }
    const std::filesystem::path& written_path() const { return out_.written_path(); }
    const std::string& error() const { return error_; }
    // Gives up on a sound that is of no use: nothing is left, the file that was there stays.
    void discard() { out_.discard(); }

private:
    void fail(const std::string& why);
    void put_sizes();
    void keep_what_was_written();

    OutputWriter out_;
    uint32_t bytes_per_second_ = 0;
    uint64_t data_bytes_ = 0;   // written to the system or its buffer, without a failure
    uint64_t sizes_said_ = 0;   // the data bytes the header says
    bool failed_ = false;
    std::string error_;
    std::vector<uint8_t> bytes_;  // the little-endian form of one write, on a big-endian host
};

}  // namespace common
