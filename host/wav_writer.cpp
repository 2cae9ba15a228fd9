/*
 * Streams 16-bit stereo samples into a WAVE file whose length is not known until the end. open()
 * writes a header for no data, write() appends samples and counts their bytes, and close() goes
 * back to fill in the two sizes. A failed write sets failed_, which stops further writes and makes
 * close() return false.
 */
#include "host/wav_writer.h"

#include <vector>

#include "common/wave_file.h"

namespace host {

namespace {
constexpr uint32_t header_bytes = 44;
// A WAVE file's sizes are 32 bits: a longer capture keeps its first 4 GiB.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;

// Lowest byte first, as RIFF wants it: 0x00012345 becomes 45 23 01 00.
void put32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

bool WavWriter::open(const std::filesystem::path& path, uint32_t rate_hz) {
    // Reopening first completes the file that was open, if there is one.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    data_bytes_ = 0;
    const std::vector<uint8_t> header = common::wave_file(rate_hz, 2, 16, {});
    failed_ = std::fwrite(header.data(), 1, header.size(), file_) != header.size();
    return !failed_;
}

void WavWriter::write(std::span<const int16_t> stereo_frames) {
    if (file_ == nullptr || failed_) return;
    std::vector<uint8_t> bytes(2 * stereo_frames.size());
    for (size_t i = 0; i < stereo_frames.size(); ++i) {
        // Split by hand so the file is little-endian on any host: -2 is 0xFFFE and is stored as FE
        // FF.
        const auto s = static_cast<uint16_t>(stereo_frames[i]);
        bytes[2 * i] = static_cast<uint8_t>(s);
        bytes[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    // A block that would pass the limit is dropped whole, and this does not count as a failure.
    if (data_bytes_ + bytes.size() > max_data_bytes) return;
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    data_bytes_ += bytes.size();
}

// The sizes in the header, now that they are known: the RIFF chunk's at 4, the data chunk's at 40.
bool WavWriter::close() {
    // A repeated close, such as the destructor's, touches nothing.
    if (file_ == nullptr) return !failed_;
    uint8_t size[4];
    // The RIFF size leaves out its own first 8 bytes: 4000 bytes of data give 4036.
    put32(size, static_cast<uint32_t>(data_bytes_ + header_bytes - 8));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
    put32(size, static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
    // Buffered bytes may reach the disk only here, so a failing fclose counts too.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace host
