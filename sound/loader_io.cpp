#include "sound/loader_io.h"

#include "sound/sound_error.h"

namespace korvax::loader_io {

pc::FarPtr header_buffer(pc::Machine& m) { return m.program_data("sound loader header", header_buffer_bytes); }

bool read_exactly(pc::Machine& m, int file, pc::FarPtr to, uint16_t count) {
    return pc::crt_read(m, file, to, count) == count;
}

bool has_tag(pc::Machine& m, pc::FarPtr at, std::string_view tag) {
    for (size_t i = 0; i < tag.size(); ++i) {
        if (m.memory().read8(at + static_cast<int32_t>(i)) != static_cast<uint8_t>(tag[i])) return false;
    }
    return true;
}

bool fail(pc::Machine& m, uint16_t code) {
    set_sound_error(m, code);
    return false;
}

}  // namespace korvax::loader_io
