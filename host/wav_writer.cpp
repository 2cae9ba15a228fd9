#include "host/wav_writer.h"

#include <array>
#include <string_view>
#include <vector>

namespace host {

namespace {
constexpr uint32_t header_bytes = 44;
// A WAVE file's sizes are 32 bits: a longer capture keeps its first 4 GiB.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
void put_text(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

std::vector<uint8_t> header(uint32_t rate_hz, uint32_t data_bytes) {
    std::vector<uint8_t> h;
    put_text(h, "RIFF");
    put32(h, data_bytes + header_bytes - 8);
    put_text(h, "WAVEfmt ");
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, 2);  // channels
    put32(h, rate_hz);
    put32(h, rate_hz * 4);
    put16(h, 4);   // bytes a frame
    put16(h, 16);  // bits a sample
    put_text(h, "data");
    put32(h, data_bytes);
    return h;
}
}  // namespace

bool WavWriter::open(const std::filesystem::path& path, uint32_t rate_hz) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    data_bytes_ = 0;
    failed_ = false;
    const std::vector<uint8_t> h = header(rate_hz, 0);
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
    rate_hz_ = rate_hz;
    return !failed_;
}

void WavWriter::write(std::span<const int16_t> stereo_frames) {
    if (file_ == nullptr || failed_) return;
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * stereo_frames.size());
    for (int16_t s : stereo_frames) put16(bytes, static_cast<uint16_t>(s));
    if (data_bytes_ + bytes.size() > max_data_bytes) return;
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    data_bytes_ += bytes.size();
}

bool WavWriter::close() {
    if (file_ == nullptr) return !failed_;
    const std::vector<uint8_t> h = header(rate_hz_, static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace host
