#include "picture/picture.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "crt/crt.h"
#include "pc/pc.h"

namespace korvax {

namespace {
// The parts of a PCX file that are read: a header that is skipped, the coded
// pixels, a marker byte and the palette at the very end.
constexpr int32_t header_bytes = 128;
constexpr uint8_t palette_marker = 0x0C;
constexpr int32_t palette_bytes = 768;
constexpr int32_t trailer_bytes = 1 + palette_bytes;
constexpr int32_t non_pixel_bytes = header_bytes + trailer_bytes;
constexpr uint32_t max_packed_size = 0xFFFF;

constexpr uint32_t stream_buffer_bytes = 5000;
constexpr uint8_t run_flags = 0xC0;
constexpr uint8_t past_end_byte = 0xFF;  // what reading past the data yields

// The packed size from the file's length; nullopt when the length cannot be
// had. `valid` is false when the file is too short to hold any pixel data or
// too long for a 16-bit count.
struct Measure {
    uint16_t packed_size = 0;
    bool valid = false;
};

std::optional<Measure> measure(pc::Cpu& m, pc::CrtFile* file) {
    if (pc::crt_fseek(m, file, 0, pc::crt_seek_end) != 0) return std::nullopt;
    const int32_t length = pc::crt_ftell(m, file);
    if (length < 0) return std::nullopt;
    const int64_t packed = static_cast<int64_t>(length) - non_pixel_bytes;
    if (packed <= 0 || packed > max_packed_size) return Measure{};
    return Measure{static_cast<uint16_t>(packed), true};
}

// The coded bytes of a picture, from its held data or from its file.
class HeldSource {
public:
    HeldSource(pc::Memory& memory, pc::FarPtr data, uint16_t size) : memory_(memory), data_(data), size_(size) {}
    uint8_t next() {
        if (at_ >= size_) return past_end_byte;
        return memory_.read8(data_ + at_++);
    }

private:
    pc::Memory& memory_;
    pc::FarPtr data_;
    uint32_t at_ = 0;
    uint32_t size_;
};

class FileSource {
public:
    FileSource(pc::Cpu& m, pc::CrtFile* file) : m_(m), file_(file) {}
    uint8_t next() {
        const int c = pc::crt_fgetc(m_, file_);
        return c == pc::crt_eof ? past_end_byte : static_cast<uint8_t>(c);
    }

private:
    pc::Cpu& m_;
    pc::CrtFile* file_;
};

// A byte with both top bits set is a run: its low six bits count the copies
// of the byte after it. A run that would pass `length` is cut there.
template <typename Source>
void expand(pc::Memory& memory, Source& source, pc::FarPtr destination, uint16_t length) {
    uint32_t written = 0;
    while (written < length) {
        const uint8_t byte = source.next();
        if ((byte & run_flags) != run_flags) {
            memory.write8(destination + static_cast<int32_t>(written++), byte);
            continue;
        }
        const uint8_t value = source.next();
        const uint32_t count = std::min<uint32_t>(byte & ~run_flags, length - written);
        memory.fill(destination + static_cast<int32_t>(written), value, count);
        written += count;
    }
}
}  // namespace

Picture::Picture(pc::Cpu& m, const char* name) : m_(m) {
    pc::CrtFile* file = pc::crt_fopen(m, name, "rb");
    if (file == nullptr) {
        status_code = ErrorCode::open_error;
        return;
    }
    const std::optional<Measure> size = measure(m, file);
    ErrorCode result = ErrorCode::none;
    if (!size) {
        result = ErrorCode::read_error;
    } else if (!size->valid) {
        result = ErrorCode::file_format_error;
    } else if (pc::crt_fseek(m, file, -trailer_bytes, pc::crt_seek_end) != 0) {
        result = ErrorCode::read_error;
    } else if (pc::crt_fgetc(m, file) != palette_marker) {
        result = ErrorCode::file_format_error;
    } else {
        for (uint8_t& component : palette) {
            const int c = pc::crt_fgetc(m, file);
            if (c == pc::crt_eof) {
                result = ErrorCode::read_error;
                break;
            }
            component = static_cast<uint8_t>(c >> 2);  // 8-bit components to the DAC's 6 bits
        }
    }
    pc::crt_fclose(m, file);
    status_code = result;
    if (result != ErrorCode::none) return;
    // Names of 80 characters or more are cut, so that the field stays terminated.
    const size_t kept = std::min(std::strlen(name), file_name.size() - 1);
    std::copy_n(name, kept, file_name.begin());
    file_name[kept] = '\0';
}

Picture::~Picture() {
    if (loaded) pc::crt_farfree(m_, pixels);
}

ErrorCode Picture::load(uint8_t mode) {
    if (loaded) return ErrorCode::none;
    if (mode == load_coded) return load_coded_data();
    if (mode != load_by_free_memory || pc::crt_farcoreleft(m_) >= pixel_count) return load_decoded_pixels();

    pc::CrtFile* file = pc::crt_fopen(m_, file_name.data(), "rb");
    if (file == nullptr) return ErrorCode::open_error;
    const std::optional<Measure> size = measure(m_, file);
    pc::crt_fclose(m_, file);
    if (!size || !size->valid) return ErrorCode::read_error;
    if (pc::crt_farcoreleft(m_) < size->packed_size) return ErrorCode::not_enough_memory;
    return load_coded_data();
}

ErrorCode Picture::load_decoded_pixels() {
    const pc::FarPtr block = pc::crt_farmalloc(m_, pixel_count);
    if (!block) return ErrorCode::not_enough_memory;
    m_.memory().fill(block, 0, pixel_count);
    if (decode(block, pixel_count) != ErrorCode::none) {
        pc::crt_farfree(m_, block);
        loaded = 0;
        return ErrorCode::subroutine_error;
    }
    pixels = block;
    loaded = 1;
    packed = 0;
    return ErrorCode::none;
}

ErrorCode Picture::load_coded_data() {
    pc::CrtFile* file = pc::crt_fopen(m_, file_name.data(), "rb");
    if (file == nullptr) return ErrorCode::open_error;
    const std::optional<Measure> size = measure(m_, file);
    if (!size || !size->valid) {
        pc::crt_fclose(m_, file);
        return ErrorCode::read_error;
    }
    const pc::FarPtr block = pc::crt_farmalloc(m_, size->packed_size);
    if (!block) {
        pc::crt_fclose(m_, file);
        return ErrorCode::not_enough_memory;
    }
    m_.memory().fill(block, 0, size->packed_size);
    const bool read = pc::crt_fseek(m_, file, header_bytes, pc::crt_seek_set) == 0 &&
                      pc::crt_fread(m_, block, 1, size->packed_size, file) == size->packed_size;
    pc::crt_fclose(m_, file);
    if (!read) {
        pc::crt_farfree(m_, block);
        return ErrorCode::read_error;
    }
    pixels = block;
    packed_size = size->packed_size;
    loaded = 1;
    packed = 1;
    return ErrorCode::none;
}

ErrorCode Picture::decode(pc::FarPtr destination, uint16_t length) {
    if (loaded && !packed) return ErrorCode::unknown_error;  // decoded already: nothing to decode
    if (loaded) {
        HeldSource source(m_.memory(), pixels, packed_size);
        expand(m_.memory(), source, destination, length);
        return ErrorCode::none;
    }
    pc::CrtFile* file = pc::crt_fopen(m_, file_name.data(), "rb");
    if (file == nullptr) return ErrorCode::open_error;
    // Without the block the stream keeps its own buffering.
    const pc::FarPtr buffer = pc::crt_farmalloc(m_, stream_buffer_bytes);
    if (buffer) pc::crt_setvbuf(m_, file, buffer, pc::crt_buffer_full, stream_buffer_bytes);
    ErrorCode result = ErrorCode::read_error;
    if (pc::crt_fseek(m_, file, header_bytes, pc::crt_seek_set) == 0) {
        FileSource source(m_, file);
        expand(m_.memory(), source, destination, length);
        result = ErrorCode::none;
    }
    pc::crt_fclose(m_, file);
    pc::crt_farfree(m_, buffer);
    return result;
}

}  // namespace korvax
