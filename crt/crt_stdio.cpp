/*
 * Gives DOS files buffered reading and unbuffered writing, with streams taken from the fixed table
 * in CrtState. Reads are served from a buffer that refill loads, so the DOS position runs ahead of
 * the program's by buffered minus consumed. Writing and seeking first cancel that lead with
 * drop_buffer, and crt_ftell subtracts it. Once at_end is set, reads stop after what is buffered,
 * or at once in crt_fgetc, until a successful crt_fseek clears it.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "crt/crt.h"
#include "crt/crt_state.h"
#include "pc/pc.h"

namespace pc {

namespace {
// Ends the input of a text stream; binary streams pass it through as data.
constexpr int ctrl_z = 0x1A;

// The defaults stand for a refused mode: ok turns true only once the first letter has been
// accepted.
struct ParsedMode {
    bool ok = false;
    bool read = false;
    bool write = false;
    bool create = false;
    bool text = true;
};

// The first letter decides between opening and creating; '+' and 'b' may follow in either order,
// so "r+b" and "rb+" mean the same.
ParsedMode parse_mode(std::string_view mode) {
    ParsedMode p;
    if (mode.empty()) return p;
    const bool plus = mode.find('+') != std::string_view::npos;
    switch (mode[0]) {
    case 'r':
        p.read = true;
        p.write = plus;
        break;
    case 'w':
        p.write = true;
        p.read = plus;
        p.create = true;
        break;
    default:
        return p;  // append mode is not needed by anything here
    }
    p.text = mode.find('b') == std::string_view::npos;
    p.ok = true;
    return p;
}

// Drops what is buffered, moving the DOS position back to where the program is.
void drop_buffer(Cpu& m, CrtFile& f) {
    // With 512 bytes buffered and 100 consumed, DOS stands 412 bytes too far on and is moved back
    // by that much.
    const uint32_t unread = f.buffered - f.consumed;
    if (unread > 0) m.firmware().seek_file(f.handle, -static_cast<int32_t>(unread), DosSeek::current);
    f.buffered = f.consumed = 0;
}

// Call this only when the buffer is used up: it forgets the old contents without moving the DOS
// position back. A failed read and a read of nothing both count as the end of the file.
bool refill(Cpu& m, CrtFile& f) {
    f.buffered = f.consumed = 0;
    // A DOS read takes a 16-bit count.
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(f.buffer_bytes, 0xFFFF));
    DosResult<uint16_t> got;
    if (f.far_buffer) {
        got = m.firmware().read_file(f.handle, f.far_buffer, want);
    } else {
        f.own_buffer.resize(want);
        got = m.firmware().read_file(f.handle, f.own_buffer);
    }
    if (!got.ok() || got.value == 0) {
        f.at_end = true;
        return false;
    }
    f.buffered = got.value;
    return true;
}

// Bytes come back as 0 to 255, so a 0xFF in the file is not mistaken for crt_eof.
int raw_getc(Cpu& m, CrtFile& f) {
    if (f.consumed == f.buffered && !refill(m, f)) return crt_eof;
    const uint32_t at = f.consumed++;
    return f.far_buffer ? m.memory().read8(f.far_buffer + static_cast<int32_t>(at)) : f.own_buffer[at];
}
}  // namespace

CrtFile* crt_fopen(Cpu& m, const char* name, const char* mode) {
    m.service_call();
    const ParsedMode p = parse_mode(mode);
    if (!p.ok) return nullptr;
    auto& streams = m.library<CrtState>().streams;
    // A free slot is found before the file is opened, so a full table leaves no handle open and
    // creates or truncates nothing.
    auto slot = std::find_if(streams.begin(), streams.end(), [](const CrtFile& f) { return !f.in_use; });
    if (slot == streams.end()) return nullptr;
    const DosOpenMode access = p.read && p.write ? DosOpenMode::read_write
                               : p.write         ? DosOpenMode::write
                                                 : DosOpenMode::read;
    const DosResult<uint16_t> opened = p.create ? m.firmware().create_file(name) : m.firmware().open_file(name, access);
    if (!opened.ok()) return nullptr;
    *slot = CrtFile{};
    slot->in_use = true;
    slot->handle = opened.value;
    slot->text = p.text;
    slot->readable = p.read;
    slot->writable = p.write;
    return &*slot;
}

// Writes are not held back, so there is nothing to flush. Resetting the slot makes a second close
// return crt_eof, as long as crt_fopen has not handed the slot out again.
int crt_fclose(Cpu& m, CrtFile* file) {
    m.service_call();
    if (file == nullptr || !file->in_use) return crt_eof;
    m.firmware().close_file(file->handle);
    *file = CrtFile{};
    return 0;
}

int crt_fgetc(Cpu& m, CrtFile* file) {
    if (file == nullptr || !file->readable || file->at_end) return crt_eof;
    int c = raw_getc(m, *file);
    if (!file->text || c == crt_eof) return c;
    if (c == ctrl_z) {
        // Bytes after the mark may still be buffered; at_end is what keeps later reads from
        // reaching them.
        file->at_end = true;
        return crt_eof;
    }
    if (c == '\r') {
        // Looking ahead may refill the buffer, but the byte just taken is in the current one, so
        // stepping consumed back by one is valid. If the CR was the last byte, the look-ahead has
        // set at_end; it is cleared so that the CR is returned as data and the next call finds the
        // end itself.
        const int next = raw_getc(m, *file);
        if (next == '\n') return '\n';
        if (next != crt_eof)
            --file->consumed;  // not a pair: leave the next byte for later
        else
            file->at_end = false;
    }
    return c;
}

// Returns whole items, though the bytes of a partial last item are also stored and consumed: with
// size 4, count 3 and 10 bytes left, 10 bytes move and the result is 2.
uint32_t crt_fread(Cpu& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file) {
    m.service_call();
    if (file == nullptr || !file->readable || size == 0) return 0;
    const uint32_t total = size * count;
    uint32_t done = 0;
    if (file->text) {
        for (; done < total; ++done) {
            const int c = crt_fgetc(m, file);
            if (c == crt_eof) break;
            m.memory().write8(buffer + static_cast<int32_t>(done), static_cast<uint8_t>(c));
        }
        return done / size;
    }
    while (done < total) {
        // Buffered bytes go first, since they come before the DOS position in the file.
        if (file->consumed < file->buffered) {
            const uint32_t n = std::min(total - done, file->buffered - file->consumed);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t at = file->consumed + i;
                const uint8_t b = file->far_buffer ? m.memory().read8(file->far_buffer + static_cast<int32_t>(at))
                                                   : file->own_buffer[at];
                m.memory().write8(buffer + static_cast<int32_t>(done + i), b);
            }
            file->consumed += n;
            done += n;
            continue;
        }
        if (file->at_end) break;
        // The buffer is empty here, so reading straight into the caller's memory keeps the file's
        // order and leaves crt_ftell right. An unbuffered stream has a buffer_bytes of 1 and takes
        // this path for whatever remains.
        if (total - done >= file->buffer_bytes) {
            // A large read bypasses the buffer, as the runtime's own fread did.
            const uint16_t chunk = static_cast<uint16_t>(std::min<uint32_t>(total - done, 0xFFF0));
            const DosResult<uint16_t> got =
                m.firmware().read_file(file->handle, buffer + static_cast<int32_t>(done), chunk);
            if (!got.ok() || got.value == 0) {
                file->at_end = true;
                break;
            }
            done += got.value;
            continue;
        }
        if (!refill(m, *file)) break;
    }
    return done / size;
}

uint32_t crt_fwrite(Cpu& m, FarPtr buffer, uint32_t size, uint32_t count, CrtFile* file) {
    m.service_call();
    if (file == nullptr || !file->writable || size == 0) return 0;
    // Without this the data would land after the bytes read ahead instead of where the program has
    // read to.
    drop_buffer(m, *file);
    const uint32_t total = size * count;
    uint32_t done = 0;
    while (done < total) {
        // Larger writes go out in pieces: 100000 bytes become 65520 and then 34480.
        const uint16_t chunk = static_cast<uint16_t>(std::min<uint32_t>(total - done, 0xFFF0));
        const DosResult<uint16_t> put =
            m.firmware().write_file(file->handle, buffer + static_cast<int32_t>(done), chunk);
        // A write that accepts nothing ends the loop, which would otherwise repeat without
        // progress.
        if (!put.ok() || put.value == 0) break;
        done += put.value;
    }
    return done / size;
}

int crt_fseek(Cpu& m, CrtFile* file, int32_t offset, int whence) {
    m.service_call();
    if (file == nullptr || !file->in_use) return -1;
    // A seek from the current position counts from where the program is: after 10 of 512 buffered
    // bytes, DOS returns to 10, and an offset of 5 leads to 15.
    drop_buffer(m, *file);
    const DosSeek origin = dos_seek_origin(whence);
    if (!m.firmware().seek_file(file->handle, offset, origin).ok()) return -1;
    file->at_end = false;
    return 0;
}

int32_t crt_ftell(Cpu& m, CrtFile* file) {
    m.service_call();
    if (file == nullptr || !file->in_use) return -1;
    const DosResult<uint32_t> position = m.firmware().seek_file(file->handle, 0, DosSeek::current);
    if (!position.ok()) return -1;
    // The position counts bytes of the file, so in text mode a CR LF pair adds two.
    return static_cast<int32_t>(position.value - (file->buffered - file->consumed));
}

int crt_setvbuf(Cpu& m, CrtFile* file, FarPtr buffer, int mode, uint32_t size_bytes) {
    m.service_call();
    // buffered stays nonzero after its last byte is handed out, so a buffer can be changed before
    // the first read, or after a seek or write has emptied it.
    if (file == nullptr || !file->in_use || file->buffered != 0) return -1;
    if (mode == crt_buffer_none) {
        file->far_buffer = {};
        file->buffer_bytes = 1;
        return 0;
    }
    // The limit of 65534 keeps the size within refill's 16-bit count. Any mode other than
    // crt_buffer_none is taken as full buffering.
    if (size_bytes == 0 || size_bytes > 0x7FFF * 2) return -1;
    file->buffer_bytes = size_bytes;
    file->far_buffer = buffer;  // null: the stream keeps a buffer of its own of that size
    return 0;
}

}  // namespace pc
