#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/core/far_ptr.h"

namespace pc {

// What interrupt 10h function 11h subfunction 30h answers: ES:BP, CX and DL.
struct BiosFontInfo {
    FarPtr glyphs;            // null for a selector the BIOS does not know
    uint16_t bytes_per_char;  // of the font now on screen
    uint8_t last_row;         // character rows on screen, less one
};

enum class DosError : uint16_t {
    none = 0,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    invalid_access = 12,
    seek_error = 25,
};

template <typename T>
struct DosResult {
    T value{};
    DosError error = DosError::none;
    bool ok() const { return error == DosError::none; }
};

struct DosTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

struct DosDate {
    int year = 1980;
    int month = 1;
    int day = 1;
    int day_of_week = 0;  // 0 is Sunday
};

enum class DosOpenMode : uint8_t { read = 0, write = 1, read_write = 2 };
enum class DosSeek : uint8_t { start = 0, current = 1, end = 2 };

// The BIOS and DOS as a program reaches them by software interrupt, one
// function a service; the board fits them. These are the bare services: the
// program-side calls in pc/services.h add the safe point that a software
// interrupt is, and the C runtime adds its own.
class Firmware {
public:
    virtual ~Firmware() = default;

    // Keyboard BIOS, interrupt 16h.
    virtual uint16_t read_key() = 0;                 // 00h: waits for a key and removes it
    virtual std::optional<uint16_t> peek_key() = 0;  // 01h: the waiting key, left in the buffer

    // Video BIOS, interrupt 10h.
    virtual void set_video_mode(uint8_t mode) = 0;         // 00h: modes 03h and 13h
    virtual BiosFontInfo font_info(uint8_t selector) = 0;  // 11h, subfunction 30h

    // DOS, interrupt 21h.
    virtual FarPtr get_vector(uint8_t vector) = 0;                       // 35h
    virtual void set_vector(uint8_t vector, FarPtr handler) = 0;         // 25h
    virtual DosDate get_date() = 0;                                      // 2Ah
    virtual bool set_date(int year, int month, int day) = 0;             // 2Bh: false when DOS refuses it
    virtual DosTime get_time() = 0;                                      // 2Ch
    virtual bool set_time(const DosTime& time) = 0;                      // 2Dh
    virtual DosResult<uint16_t> create_file(std::string_view name) = 0;  // 3Ch
    virtual DosResult<uint16_t> open_file(std::string_view name, DosOpenMode mode) = 0;         // 3Dh
    virtual DosError close_file(uint16_t handle) = 0;                                           // 3Eh
    virtual DosResult<uint16_t> read_file(uint16_t handle, FarPtr buffer, uint16_t count) = 0;  // 3Fh
    // The same read into a buffer of the runtime's own (a stream's internal buffer).
    virtual DosResult<uint16_t> read_file(uint16_t handle, std::span<uint8_t> out) = 0;
    virtual DosResult<uint16_t> write_file(uint16_t handle, FarPtr buffer, uint16_t count) = 0;  // 40h
    virtual DosResult<uint32_t> seek_file(uint16_t handle, int32_t offset, DosSeek origin) = 0;  // 42h
    // The command interpreter, as `system` reaches it; 0 when the command did what it said.
    virtual int run_command(std::string_view command_line) = 0;

    // DOS's standard input and output.
    virtual void console_write(std::string_view text) = 0;
    virtual int console_read() = 0;  // the next input byte, or -1 at the end of the input
    virtual void console_unread(int byte) = 0;
    virtual void console_clear_screen() = 0;
};

}  // namespace pc
