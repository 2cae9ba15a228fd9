#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/core/civil_time.h"
#include "pc/core/far_ptr.h"
#include "pc/core/firmware.h"
#include "pc/core/memory.h"
#include "pc/dos/console.h"

namespace pc {

// The DOS kernel as far as the program uses it (interrupt 21h) and the command
// interpreter's "del". Files live in one host directory, the DOS current
// directory, under 8.3 names that match case-insensitively; nothing outside
// it is ever opened, created or removed. A file whose host write permission
// bits are all clear is read-only to DOS, whoever runs the program.
class Dos {
public:
    Dos(Memory& memory, Bios& bios, Console& console, std::filesystem::path directory, const CivilTime& boot_time);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // 35h, 25h
    FarPtr get_vector(uint8_t vector);
    void set_vector(uint8_t vector, FarPtr handler);

    // 2Ah-2Dh. The time is kept by the BIOS tick count; the date advances when
    // the tick count passes midnight. Set date refuses years outside 1980-2099.
    DosDate get_date();
    bool set_date(int year, int month, int day);
    DosTime get_time();
    bool set_time(const DosTime& time);

    // 3Ch-42h
    DosResult<uint16_t> create(std::string_view name);
    DosResult<uint16_t> open(std::string_view name, DosOpenMode mode);
    DosError close(uint16_t handle);
    DosResult<uint16_t> read(uint16_t handle, FarPtr buffer, uint16_t count);
    // The same read into a buffer of the runtime's own (a stream's internal buffer).
    DosResult<uint16_t> read_host(uint16_t handle, std::span<uint8_t> out);
    DosResult<uint16_t> write(uint16_t handle, FarPtr buffer, uint16_t count);
    DosResult<uint32_t> seek(uint16_t handle, int32_t offset, DosSeek origin);
    DosError remove(std::string_view name);

    // The command interpreter, as `system` reaches it. Knows "del" (and
    // "erase") with one plain file name; refuses paths, drives and wildcards.
    // Returns 0 when the command did what it said.
    int run_command(std::string_view command_line);

    // A valid 8.3 name of the current directory (no path, drive or wildcard).
    static bool valid_name(std::string_view name);
    // The host file a DOS name stands for, when it exists.
    std::optional<std::filesystem::path> find_file(std::string_view name) const;
    int open_handle_count() const;
    // The files an open asked for that were not there, as the program named them, each once.
    const std::vector<std::string>& files_not_found() const { return not_found_; }
    const std::filesystem::path& directory() const { return directory_; }

private:
    struct OpenFile {
        int fd = -1;
        DosOpenMode mode = DosOpenMode::read;
    };
    static constexpr uint16_t first_file_handle = 5;  // 0-4 are the standard devices
    static constexpr uint16_t handle_count = 20;

    OpenFile* file(uint16_t handle);
    DosResult<uint16_t> take_handle(int fd, DosOpenMode mode);
    bool read_only(const std::filesystem::path& path) const;
    void advance_date_past_midnight();
    void say(std::string_view text);

    Memory& memory_;
    Bios& bios_;
    Console& console_;
    std::filesystem::path directory_;
    std::chrono::sys_days date_;
    std::vector<OpenFile> files_;
    std::vector<std::string> not_found_;
};

}  // namespace pc
