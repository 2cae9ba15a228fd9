/*
 * Turns blocks of samples into a WAVE file whose header goes out first with provisional sizes and
 * is corrected in place as the data grows. open() lays down the header, write() appends samples
 * and counts them, and close() settles the sizes before committing the file; finish() may come
 * between the last write and close(). The first failure sticks: later writes do nothing, and the
 * ending calls then take the sizes from what is on disk, not from the running count.
 */
#include "common/wave_writer.h"

#include <bit>
#include <string_view>

namespace common {

namespace {
void append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so 0x12345678 goes out as 78 56 34 12, the byte order RIFF uses.
void append32(std::vector<uint8_t>& out, uint32_t value) {
    append16(out, static_cast<uint16_t>(value));
    append16(out, static_cast<uint16_t>(value >> 16));
}

constexpr uint32_t header_bytes = 44;
// A WAVE file's sizes are 32 bits: a longer file keeps its first 4 GiB.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;

void put32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> wave_file(uint32_t rate_hz, uint16_t channels, uint16_t bits_per_sample,
                               const std::vector<uint8_t>& data) {
    const auto block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own tag and size field, 8 bytes of the 44, hence 36 on top of
    // the data.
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

WaveWriter::~WaveWriter() {
    if (!out_.is_open()) return;
    put_sizes();
    keep_what_was_written();
}

// The first reason stays, so a later failure cannot hide what went wrong to begin with.
void WaveWriter::fail(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
}

bool WaveWriter::open(const std::filesystem::path& path, uint32_t rate_hz) {
    if (out_.is_open()) out_.abandon();
    failed_ = false;
    error_.clear();
    data_bytes_ = 0;
    sizes_said_ = 0;
    bytes_per_second_ = rate_hz * 4;
    if (!out_.open(path, OutputWriter::Kind::recording)) {
        fail(out_.error());
        return false;
    }
    // With no data this is just the 44-byte header, its sizes 36 and 0, which agrees with
    // sizes_said_ starting at zero.
    std::vector<uint8_t> header = wave_file(rate_hz, 2, 16, {});
    if (!out_.seekable()) {
        put32(header.data() + 4, 0xFFFFFFFF);  // a stream's length is not known until its end
        put32(header.data() + 40, 0xFFFFFFFF);
    }
    if (!out_.write(header)) fail(out_.error());
    return !failed_;
}

// The sizes in the header, for what has been written so far: the RIFF chunk's at 4, the data chunk's at 40.
void WaveWriter::put_sizes() {
    // After a failure data_bytes_ may no longer match the file, so the sizes are left to
    // keep_what_was_written().
    if (!out_.seekable() || failed_ || sizes_said_ == data_bytes_) return;
    uint8_t riff[4], data[4];
    put32(riff, static_cast<uint32_t>(data_bytes_ + header_bytes - 8));
    put32(data, static_cast<uint32_t>(data_bytes_));
    if (!out_.write_at(4, riff) || !out_.write_at(40, data)) {
        fail(out_.error());
        return;
    }
    sizes_said_ = data_bytes_;
}

void WaveWriter::write(std::span<const int16_t> stereo_frames) {
    if (!out_.is_open() || failed_) return;
    const size_t size_bytes = 2 * stereo_frames.size();
    // A block that would pass the limit is refused whole; the limit leaves room for the RIFF size,
    // data plus 36, in 32 bits.
    if (data_bytes_ + size_bytes > max_data_bytes) {
        fail("it has reached the 4 GiB that a WAVE file can hold");
        return;
    }
    const void* bytes = stereo_frames.data();
    if constexpr (std::endian::native != std::endian::little) {
        bytes_.resize(size_bytes);
        for (size_t i = 0; i < stereo_frames.size(); ++i) {
            const auto s = static_cast<uint16_t>(stereo_frames[i]);
            bytes_[2 * i] = static_cast<uint8_t>(s);
            bytes_[2 * i + 1] = static_cast<uint8_t>(s >> 8);
        }
        bytes = bytes_.data();
    }
    if (!out_.write(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size_bytes))) {
        fail(out_.error());
        return;
    }
    data_bytes_ += size_bytes;
    if (data_bytes_ - sizes_said_ >= bytes_per_second_) put_sizes();
}

// After a failure the header is made to say what reached the file, in whole frames, where it can be.
void WaveWriter::keep_what_was_written() {
    if (out_.seekable()) {
        const uint64_t on_disk = out_.size_on_disk();
        // Cut down to whole 4-byte frames: 1051 bytes on disk hold 1007 of data, said as 1004. A
        // file shorter than its header is not patched below, since its size fields may not be
        // there.
        const uint64_t data = on_disk > header_bytes ? (on_disk - header_bytes) / 4 * 4 : 0;
        uint8_t riff[4], size[4];
        put32(riff, static_cast<uint32_t>(data + header_bytes - 8));
        put32(size, static_cast<uint32_t>(data));
        if (on_disk >= header_bytes) {
            out_.repair_at(4, riff);
            out_.repair_at(40, size);
        }
    }
    out_.abandon();
}

bool WaveWriter::finish() {
    if (!out_.is_open()) return !failed_;
    put_sizes();
    if (!failed_ && !out_.flush()) fail(out_.error());
    if (failed_) {
        keep_what_was_written();
        error_ += out_.kept_note();
    }
    return !failed_;
}

bool WaveWriter::close() {
    if (!out_.is_open()) return !failed_;
    put_sizes();
    if (!failed_ && out_.commit()) return true;
    if (failed_) {
        keep_what_was_written();
    } else {
        fail(out_.error());  // the writer has let the file go as it stood
    }
    // Added only after fail() has had its turn, because fail() assigns error_ and would wipe out
    // the note.
    error_ += out_.kept_note();
    return false;
}

}  // namespace common
