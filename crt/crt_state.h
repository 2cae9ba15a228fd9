#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "crt/crt.h"
#include "pc/pc.h"

namespace pc {

// A stream of the runtime: a DOS handle and its read buffer, which is either
// the stream's own or a block of far memory installed by setvbuf.
struct CrtFile {
    static constexpr uint32_t default_buffer_bytes = 512;

    bool in_use = false;
    uint16_t handle = 0;
    bool text = false;
    bool readable = false;
    bool writable = false;
    bool at_end = false;
    std::vector<uint8_t> own_buffer;
    FarPtr far_buffer;
    uint32_t buffer_bytes = default_buffer_bytes;
    uint32_t buffered = 0;  // bytes in the buffer
    uint32_t consumed = 0;  // of those, already handed out
};

inline DosSeek dos_seek_origin(int whence) {
    return whence == crt_seek_set ? DosSeek::start : whence == crt_seek_cur ? DosSeek::current : DosSeek::end;
}

// The runtime's own state for one program run, kept with the machine it runs on.
struct CrtState {
    explicit CrtState(Cpu&) {}
    static constexpr int max_streams = 20;
    std::array<CrtFile, max_streams> streams;
};

}  // namespace pc
