/*
 * Small steps for loaders that build a record from a file. Allocating and opening set the error
 * code themselves, while a short read or a wrong tag only gives false and leaves the choice of
 * code to the caller.
 */
#include "sound/loader_io.h"

#include "crt/crt.h"
#include "sound/sound_error.h"

namespace korvax::loader_io {

pc::FarPtr header_buffer(pc::Cpu& m) { return m.program_data("sound loader header", header_buffer_bytes); }

pc::FarPtr allocate_record(pc::Cpu& m, uint16_t size_bytes) {
    const pc::FarPtr record = pc::crt_farmalloc(m, size_bytes);
    if (record.is_null()) {
        set_sound_error(m, sound_error_code::no_system_memory);
        return {};
    }
    // Pointer fields that a loader has not reached yet must read as null when a half-filled record
    // is released.
    m.memory().fill(record, 0, size_bytes);
    return record;
}

int open_for_record(pc::Cpu& m, const char* path, pc::FarPtr record) {
    const int file = pc::crt_open(m, path, pc::crt_o_read);
    if (file < 0) {
        set_sound_error(m, sound_error_code::file_not_found);
        // After a negative result the caller must neither use nor free the record.
        pc::crt_farfree(m, record);
    }
    return file;
}

bool read_exactly(pc::Cpu& m, int file, pc::FarPtr to, uint16_t count) {
    return pc::crt_read(m, file, to, count) == count;
}

bool has_tag(pc::Cpu& m, pc::FarPtr at, std::string_view tag) {
    for (size_t i = 0; i < tag.size(); ++i) {
        if (m.memory().read8(at + static_cast<int32_t>(i)) != static_cast<uint8_t>(tag[i])) return false;
    }
    return true;
}

bool fail(pc::Cpu& m, uint16_t code) {
    set_sound_error(m, code);
    return false;
}

}  // namespace korvax::loader_io
