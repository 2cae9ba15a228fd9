#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/core/civil_time.h"
#include "pc/core/far_ptr.h"
#include "pc/core/firmware.h"
#include "pc/core/host_link.h"
#include "pc/core/memory.h"
#include "pc/dos/console.h"
#include "pc/dos/dos_layer.h"

namespace pc {

// How what the program writes reaches the DOS folder.
enum class DosWrites {
    layered,  // kept in the run's own layer (DosLayer): the folder is only read
    through,  // written into the folder itself
};

// The DOS kernel as far as the program uses it (interrupt 21h) and the command
// interpreter's "del". Files live in one host directory, the DOS current
// directory, under 8.3 names that match case-insensitively; nothing outside
// it is ever opened, created or removed. Names are resolved under the
// folder's own descriptor: only regular files are opened, and a symbolic link
// is followed only while it stays inside the folder (one that leads out is
// refused and said to the host once). The folder itself may be reached
// through a link. A file whose host write permission bits are all clear is
// read-only to DOS, whoever runs the program, and so is a folder entry that
// is no file (a folder, a FIFO, a device): DOS neither opens it nor makes a
// file of its name. Layered, what the program writes or removes is kept in
// the run's layer and the folder is never written; through, it is written
// into the folder, but never into a file with more than one name (a hard
// link may lead out of the folder). What stands in the program's way is said
// to the host once, with what to do.
class Dos {
public:
    Dos(Memory& memory, Bios& bios, Console& console, HostLink& host, std::filesystem::path directory,
        const CivilTime& boot_time, DosWrites writes = DosWrites::layered);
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
    // The name in the host folder that a DOS name stands for, when there is
    // a regular file or a link of that name.
    std::optional<std::string> find_file(std::string_view name) const;
    // What the run's layer holds of a name: the bytes the program wrote, or nothing.
    std::optional<std::vector<uint8_t>> written_file(std::string_view name) const;
    // Drops the layer: the folder is seen as it is again (a board reused for another program).
    void drop_writes() { layer_.clear(); }
    // A file of the run's layer from the start, as if the program had written it: false for a name DOS refuses.
    bool put_file(std::string_view name, std::vector<uint8_t> bytes);
    DosWrites writes() const { return writes_; }
    int open_handle_count() const;
    // The files an open asked for that were not there, as the program named them, each once.
    const std::vector<std::string>& files_not_found() const { return not_found_; }
    const std::filesystem::path& directory() const { return directory_; }
    // Closes every file the program left open, as DOS does when a program ends.
    void close_all();

    // For tests that inject faults: the file operations (create, open, read,
    // write, seek, close, remove) done so far, and the one numbered
    // `operation` (counted as file_operations() counts; 0 for none) fails as
    // the host's would: an open, create or remove is refused, a read or
    // write gives an error, a seek fails, a close reports an error (the file
    // is closed all the same).
    uint64_t file_operations() const { return operations_; }
    void fail_file_operation(uint64_t operation) { failing_operation_ = operation; }

private:
    // A handle: on a file of the folder (fd) or on one of the layer (layered).
    struct OpenFile {
        int fd = -1;
        DosOpenMode mode = DosOpenMode::read;
        std::shared_ptr<DosLayer::File> layered;
        uint64_t position = 0;
        bool open() const { return fd >= 0 || layered != nullptr; }
    };
    // An entry of the folder under the name DOS looks for, whatever it is.
    struct Entry {
        std::string host_name;
        mode_t type = 0;  // S_IFREG, S_IFLNK, S_IFDIR, ...
    };
    static constexpr uint16_t first_file_handle = 5;  // 0-4 are the standard devices
    static constexpr uint16_t handle_count = 20;

    OpenFile* file(uint16_t handle);
    DosResult<uint16_t> take_handle(OpenFile opened);
    std::optional<Entry> find_entry(std::string_view name) const;
    // A regular file of the folder opened, or -1 with the DOS error. `to_write`:
    // one that DOS may write (not read-only, one name only when written through).
    int open_inside(const std::string& host_name, int flags, bool to_write, DosError& error);
    // Whether the folder's entry of a name is a file that DOS may write or
    // remove, with the DOS error when it is not; true when there is none.
    bool may_write(std::string_view name, DosError& error);
    // What the program may not have said as a DOS error, said to the host once per name and kind.
    void say_once(const std::string& host_name, const std::string& kind, const std::string& text);
    void refuse_link(const std::string& host_name, int error);
    void say_not_a_file(const Entry& entry);
    DosResult<uint16_t> create_through(std::string_view name);
    DosResult<uint16_t> open_through(const std::string& host_name, DosOpenMode mode);
    // Counts one file operation; true when it is the one that is to fail.
    bool injected_failure();
    void advance_date_past_midnight();
    void say(std::string_view text);

    Memory& memory_;
    Bios& bios_;
    Console& console_;
    HostLink& host_;
    std::filesystem::path directory_;
    int directory_fd_ = -1;
    std::chrono::sys_days date_;
    std::vector<OpenFile> files_;
    std::vector<std::string> not_found_;
    std::set<std::string> said_;  // what say_once has said, by name and kind
    DosWrites writes_;
    DosLayer layer_;
    uint64_t operations_ = 0;
    uint64_t failing_operation_ = 0;
};

}  // namespace pc
