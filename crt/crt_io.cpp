/*
 * Turns the handle calls into DOS file calls on the machine's firmware, each starting with a
 * service_call, and folds a failed result into -1. Nothing is remembered between calls here: the
 * handle passed in is what ties a read, seek or close to the earlier open.
 */
#include "crt/crt.h"
#include "crt/crt_state.h"
#include "pc/pc.h"

namespace pc {

int crt_open(Cpu& m, const char* name, unsigned flags) {
    m.service_call();
    DosResult<uint16_t> opened;
    if (flags & crt_o_create) {
        // Creating truncates, as DOS function 3Ch does; an existing file opened
        // without O_TRUNC keeps its bytes.
        opened = (flags & crt_o_truncate) ? m.firmware().create_file(name)
                                          : m.firmware().open_file(name, DosOpenMode::read_write);
        // Creation follows only when the file was not found. Any other open failure is returned as
        // -1, since creating would empty a file that exists.
        if (!opened.ok() && opened.error == DosError::file_not_found) opened = m.firmware().create_file(name);
    } else {
        // Read-write outranks write when both flags are set, and flags naming no access open for
        // reading.
        const DosOpenMode mode = (flags & crt_o_read_write) ? DosOpenMode::read_write
                                 : (flags & crt_o_write)    ? DosOpenMode::write
                                                            : DosOpenMode::read;
        opened = m.firmware().open_file(name, mode);
    }
    return opened.ok() ? opened.value : -1;
}

int crt_close(Cpu& m, int handle) {
    m.service_call();
    return m.firmware().close_file(static_cast<uint16_t>(handle)) == DosError::none ? 0 : -1;
}

int crt_read(Cpu& m, int handle, FarPtr buffer, uint16_t count) {
    m.service_call();
    const DosResult<uint16_t> got = m.firmware().read_file(static_cast<uint16_t>(handle), buffer, count);
    // int is wider than 16 bits here, so a full 0xFFFF-byte read comes back as 65535 and stays
    // distinct from -1.
    return got.ok() ? got.value : -1;
}

int32_t crt_lseek(Cpu& m, int handle, int32_t offset, int whence) {
    m.service_call();
    const DosSeek origin = dos_seek_origin(whence);
    const DosResult<uint32_t> position = m.firmware().seek_file(static_cast<uint16_t>(handle), offset, origin);
    return position.ok() ? static_cast<int32_t>(position.value) : -1;
}

}  // namespace pc
