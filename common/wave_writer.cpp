/*
 * Streams 16-bit stereo samples into a WAVE file whose length is not known at the start. open
 * writes a header for zero bytes of data, write appends samples and counts their bytes, and close
 * goes back to fill in the sizes. The first failure is kept and makes later writes do nothing
 * until the next open, but close still has to run to release the file.
 */
#include "common/wave_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace common {

namespace {
void append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    append16(out, static_cast<uint16_t>(value));
    append16(out, static_cast<uint16_t>(value >> 16));
}

// 12 bytes of RIFF and WAVE, 24 of the "fmt " chunk and 8 that open the data chunk.
constexpr uint32_t header_bytes = 44;
// A WAVE file's sizes are 32 bits: a longer file keeps its first 4 GiB.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data) {
    const auto block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    append32(out, static_cast<uint32_t>(36 + data.size()));
    for (char c : std::string_view("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    append32(out, 16);
    append16(out, 1);  // PCM
    append16(out, channels);
    append32(out, rate_hz);
    append32(out, rate_hz * block_align);
    append16(out, block_align);
    append16(out, bits_per_sample);
    for (char c : std::string_view("data")) out.push_back(static_cast<uint8_t>(c));
    append32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Keeps the first reason, since later failures often only follow from it.
void WaveWriter::fail(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
}

bool WaveWriter::open(const std::filesystem::path& path, uint32_t rate_hz) {
    // A file still open gets its sizes and is closed before the state is reset, so its outcome
    // does not carry over to the new file.
    close();
    failed_ = false;
    error_.clear();
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        fail(std::strerror(errno));
        return false;
    }
    data_bytes_ = 0;
    // Empty data gives just the 44 header bytes, with sizes that close later replaces.
    const std::vector<uint8_t> header = wave_file(rate_hz, 2, 16, {});
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) fail(std::strerror(errno));
    return !failed_;
}

void WaveWriter::write(std::span<const int16_t> stereo_frames) {
    if (file_ == nullptr || failed_) return;
    // The span counts single samples, not frames: 1024 stereo frames are 2048 samples and 4096
    // bytes.
    const size_t size_bytes = 2 * stereo_frames.size();
    // Checked before writing, so a block that would cross the limit is refused whole and the count
    // still fits the header's 32-bit fields.
    if (data_bytes_ + size_bytes > max_data_bytes) {
        fail("it has reached the 4 GiB that a WAVE file can hold");
        return;
    }
    const void* bytes = stereo_frames.data();
    // WAVE samples are little-endian, so only a big-endian host needs the swapped copy; elsewhere
    // the caller's memory is written directly.
    if constexpr (std::endian::native != std::endian::little) {
        bytes_.resize(size_bytes);
        for (size_t i = 0; i < stereo_frames.size(); ++i) {
            const auto s = static_cast<uint16_t>(stereo_frames[i]);
            bytes_[2 * i] = static_cast<uint8_t>(s);
            bytes_[2 * i + 1] = static_cast<uint8_t>(s >> 8);
        }
        bytes = bytes_.data();
    }
    errno = 0;
    if (std::fwrite(bytes, 1, size_bytes, file_) != size_bytes) fail(std::strerror(errno != 0 ? errno : EIO));
    data_bytes_ += size_bytes;
}

// The sizes in the header, now that they are known: the RIFF chunk's at 4, the data chunk's at 40.
bool WaveWriter::close() {
    // With no file open, a repeated call just returns the last outcome again.
    if (file_ == nullptr) return !failed_;
    uint8_t size[4];
    errno = 0;
    // The RIFF size is the data plus 36: one second at 44100 Hz has 176400 data bytes, so 176436
    // goes here. This also runs after the size limit was hit, so the header covers what was kept.
    put32(size, static_cast<uint32_t>(data_bytes_ + header_bytes - 8));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) fail(std::strerror(errno));
    put32(size, static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) fail(std::strerror(errno));
    // fclose writes out buffered bytes and can fail itself. The pointer is cleared either way,
    // because the stream may not be used afterwards.
    if (std::fclose(file_) != 0) fail(std::strerror(errno));
    file_ = nullptr;
    return !failed_;
}

}  // namespace common
