#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// How every program of the project writes an output the user named. What
// the path resolves to when it is opened decides how:
//  - a regular file, or nothing yet: the new content is written as
//    NAME.partial beside it and renamed over NAME only once it is complete,
//    so that NAME is always either what was there before or the whole new
//    content (a symbolic link is followed to the file it names, and stays);
//  - a device, a FIFO, a terminal, or any path through /dev or /proc (such
//    as /dev/stdout, whatever it leads to): written through as it is, from
//    where it stands, and nothing is ever created beside it (/dev/shm, a
//    folder for files, is written as any folder is);
//  - a folder, a link that leads nowhere it can follow, a NAME.partial in
//    the way: refused, and nothing is touched.
// Nothing the writer did not make is ever removed, renamed over or truncated
// before the new content is complete.
class OutputWriter {
public:
    // What becomes of what was written when the output cannot be completed.
    enum class Kind {
        whole,      // a file that is of use only complete (a picture, a module): the partial is removed
        recording,  // a recording that plays up to where it was cut: the partial is kept
    };
    // Whether the new content reaches the disk before it takes the target's name.
    enum class Durability { synced, unsynced };
    // Whether a file that is there may be replaced; `never` refuses one at
    // open and at commit alike (where a device is written through, as ever).
    enum class Replace { allowed, never };

    OutputWriter() = default;
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // False with the reason when the output cannot be written at all.
    bool open(const std::filesystem::path& path, Kind kind = Kind::whole, Durability durability = Durability::synced,
              Replace replace = Replace::allowed);
    bool is_open() const { return fd_ >= 0; }

    // Appends; false once anything could not be written (error() says why),
    // after which nothing more is written.
    bool write(std::span<const uint8_t> bytes);
    bool write(std::string_view text);
    // Bytes already written over again, at an offset from the output's start:
    // only where seekable() (a header whose sizes are known later).
    bool write_at(uint64_t offset, std::span<const uint8_t> bytes);
    // Hands what is buffered to the system, so that a run killed now leaves it.
    bool flush();
    // After a failure, before abandon(): what reached the file, and bytes of
    // it written over again (a recording's header made to say what it holds).
    uint64_t size_on_disk() const;
    bool repair_at(uint64_t offset, std::span<const uint8_t> bytes);

    // Whether write_at can be used: a regular file is written.
    bool seekable() const { return seekable_; }
    uint64_t size() const { return size_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Where the content is being written: NAME.partial, or the path itself when written through.
    const std::filesystem::path& written_path() const { return written_; }
    bool through() const { return through_; }

    // Makes the content the output's: flushed, closed and renamed over the
    // target. False with the reason, as abandon() leaves it, when it cannot be.
    bool commit();
    // Gives up: the target stays as it was; a recording's partial is kept, any other removed.
    void abandon();
    // Gives up on a content that is of no use (its input failed): the partial is removed whatever it is.
    void discard();
    // After abandon(): whether what was written is still there to look at.
    bool kept_partial() const { return kept_; }
    // "; what was written is in NAME.partial", when abandon() kept it; else empty.
    std::string kept_note() const;

    // Fails the Nth operation on an output from now on (counted over every
    // writer of the process: open, each write to the system, each write_at,
    // commit), as the system would fail it; 0 for none. For tests.
    static void fail_operation(uint64_t operation);
    static uint64_t operations();

private:
    bool fail(int error_number);
    bool fail(std::string reason);
    bool injected_failure();
    bool write_out(const uint8_t* bytes, size_t size);
    bool put_at(uint64_t offset, std::span<const uint8_t> bytes);

    int fd_ = -1;
    Kind kind_ = Kind::whole;
    Durability durability_ = Durability::synced;
    Replace replace_ = Replace::allowed;
    bool through_ = false;
    bool seekable_ = false;
    bool kept_ = false;
    int slot_ = -1;              // in the list of outputs in progress
    uint64_t start_offset_ = 0;  // where a written-through regular file stood when it was opened
    uint64_t size_ = 0;
    std::filesystem::path target_;   // the file the content becomes
    std::filesystem::path written_;  // where it is written
    std::string shown_partial_;      // the partial, as messages name it
    std::vector<uint8_t> buffer_;
    std::string error_;
};

// Writes `bytes` as the whole new content of the output at `path`, as
// OutputWriter does. False with the reason when it could not.
bool write_output_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);
// The same for an output that is never written over a file that is there.
bool write_new_output_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);
// The reason an output that is never written over a file gives when one is there.
inline constexpr const char* output_already_there =
    "a file is there already, and this output is never written over one";

// For a signal handler, so only what such a handler may do: writes to `fd`
// one line per output still being written, "PREFIX: NAME was cut short;
// what was written is in NAME.partial" (or without the second half when it
// is written through), and returns how many there were.
int say_outputs_cut_short(int fd);
// The prefix of those lines, the program's name ("korvax", "dsmf-play").
void set_output_program_name(const char* name);
// Removes every partial of the outputs still being written: for a program
// ended by a signal before it could finish them (a signal handler's call).
void remove_partials_now();
// For a program that does not finish its outputs on SIGINT, SIGTERM or
// SIGHUP: each of them removes the partials, then ends the program as it would have.
void remove_partials_on_signals();

// A text fit to show in a message on a terminal: control bytes and bytes
// that are not UTF-8 as \xHH (tab, newline and carriage return as \t, \n
// and \r), a backslash as \\; cut to `most` characters of that, with "..."
// after, when longer (0: never cut).
std::string shown_text(std::string_view text, size_t most = 80);

}  // namespace common
