/*
 * Writes an output so that a file's name shows the new content only once it is complete. open
 * resolves the path and chooses between a partial beside the target and writing straight through;
 * write gathers bytes in a buffer that flush hands to the system; commit flushes, closes and
 * renames, or gives up through abandon. The first error stays and stops later writes. Open outputs
 * also hold a slot in a fixed table shared by the process, which the functions meant for signal
 * handlers read without locks or allocation.
 */
#include "common/output_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace common {

namespace fs = std::filesystem;

namespace {

constexpr size_t buffer_bytes = 64 * 1024;
constexpr int most_links_followed = 40;  // as the kernel's own limit
constexpr const char* partial_suffix = ".partial";

// Shared by every writer of the process. Operations are numbered from 1, so a failing_operation of
// 0 matches none.
std::atomic<uint64_t> operation_count{0};
std::atomic<uint64_t> failing_operation{0};

// The outputs being written, for a signal handler to name or to clean up:
// plain bytes in fixed places, each slot taken and given back atomically.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
    char line[2048];            // what to say of it, cut short
    char partial[PATH_MAX];     // the partial to remove; empty when written through
};
std::array<Slot, 32> slots;
char program_name[64] = "korvax";

// Claims the first free slot by moving its state from 0 to 1, fills it, then publishes it with 2,
// so that a signal arriving in between finds no half-written text. With all 32 slots taken it
// returns -1: the output is written all the same, but no handler knows of it.
int take_slot(const std::string& line, const std::string& partial) {
    for (size_t i = 0; i < slots.size(); ++i) {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int free = 0;
        if (!slots[i].state.compare_exchange_strong(free, 1)) continue;
        std::snprintf(slots[i].line, sizeof slots[i].line, "%s", line.c_str());
        std::snprintf(slots[i].partial, sizeof slots[i].partial, "%s", partial.c_str());
        slots[i].state.store(2);
        return static_cast<int>(i);
    }
    return -1;
}

// Also sets the caller's index to -1, so a second call cannot free a slot that another writer has
// taken since.
void give_back(int& slot) {
    if (slot >= 0) slots[static_cast<size_t>(slot)].state.store(0);
    slot = -1;
}

// A write past a size limit, or into a pipe whose reader has gone, fails as
// any other write does, said and told in the status, rather than ending the program.
void quiet_write_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        ::signal(SIGPIPE, SIG_IGN);
    });
}

// Compares whole components, not characters, so /device/x is not taken for something under /dev.
bool first_parts_are(const fs::path& path, const char* top) {
    auto part = path.begin();
    if (part == path.end() || *part != "/") return false;
    ++part;
    return part != path.end() && *part == top;
}

// /dev/shm is the one folder under /dev that is a file system for files (a RAM disk): written as any other.
bool in_dev_shm(const fs::path& lexical) {
    auto part = lexical.begin();
    for (const char* name : {"/", "dev", "shm"}) {
        if (part == lexical.end() || *part != name) return false;
        ++part;
    }
    // Something must follow: /dev/shm/x lies inside, while /dev/shm itself does not and falls
    // under the rule for /dev.
    return part != lexical.end();
}

bool in_dev_or_proc(const fs::path& absolute) {
    // Dots are folded by text alone, so /tmp/../dev/null is seen as /dev/null.
    const fs::path lexical = absolute.lexically_normal();
    if (in_dev_shm(lexical)) return false;
    return first_parts_are(lexical, "dev") || first_parts_are(lexical, "proc");
}

// Whether the folder a path lies in is, once every link is followed, /dev or /proc or below.
bool folder_in_dev_or_proc(const fs::path& absolute) {
    char resolved[PATH_MAX];
    const fs::path folder = absolute.parent_path();
    // A folder that cannot be resolved counts as outside; if it is missing, opening the partial in
    // it fails and gives the reason.
    if (::realpath(folder.c_str(), resolved) == nullptr) return false;
    // Any file name would do for "x": it makes a folder that resolves to /dev/shm count as inside
    // it.
    return in_dev_or_proc(fs::path(resolved) / "x");
}

// The descriptor a path stands for when it names one of this process's own
// (/dev/stdout, /dev/fd/3, /proc/self/fd/1): written on that one, from where it stands.
int own_descriptor(const fs::path& absolute) {
    const std::string path = absolute.lexically_normal().string();
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    std::string number;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (path.starts_with(prefix)) number = path.substr(prefix.size());
    }
    // At most nine digits, so the number fits an int: /dev/fd/3 gives 3, while /dev/fd/3x gives
    // -1.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
}

// How open is to treat a path: replace by way of a partial, write through, or refuse with the
// reason.
struct Resolved {
    enum class What { replace, through, refused };
    What what = What::refused;
    fs::path path;
    mode_t mode = 0;  // of the regular file there, 0 when there is none
    std::string reason;
};

Resolved refused(std::string reason) { return {Resolved::What::refused, {}, 0, std::move(reason)}; }

// What an output's path leads to, each symbolic link followed by hand so that
// a link to a regular file has that file replaced and keeps pointing at it.
Resolved resolve(const fs::path& path) {
    std::error_code ignored;
    fs::path at = fs::absolute(path, ignored);
    if (ignored) at = path;
    // One pass for each link: a chain of 40 still reaches its file on the last pass, and one of 41
    // ends in ELOOP.
    for (int links = 0; links <= most_links_followed; ++links) {
        // Tested on every pass before the link is looked at, so /dev/stdout keeps its name for
        // own_descriptor instead of being followed to whatever it leads to.
        if (in_dev_or_proc(at)) return {Resolved::What::through, at, 0, {}};
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            // Only a missing name goes on from here. A link whose target does not exist arrives
            // here with that target, which is then created while the link stays.
            if (errno != ENOENT) return refused(std::strerror(errno));
            if (folder_in_dev_or_proc(at)) return {Resolved::What::through, at, 0, {}};
            return {Resolved::What::replace, at, 0, {}};
        }
        if (S_ISLNK(info.st_mode)) {
            // Some file systems give a link's size as 0, hence PATH_MAX. The extra byte tells a
            // whole target from a cut one: for a size of 10 the buffer holds 11, and a result of
            // 11 means the link has grown since lstat.
            std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size()) return refused(std::strerror(n < 0 ? errno : ELOOP));
            const fs::path to(std::string(target.data(), static_cast<size_t>(n)));
            // A relative target counts from the link's own folder: /a/link pointing to b.txt leads
            // to /a/b.txt.
            at = to.is_absolute() ? to : at.parent_path() / to;
            continue;
        }
        if (S_ISDIR(info.st_mode)) return refused("it is a folder");
        if (!S_ISREG(info.st_mode)) return {Resolved::What::through, at, 0, {}};
        if (folder_in_dev_or_proc(at)) return {Resolved::What::through, at, 0, {}};
        return {Resolved::What::replace, at, info.st_mode & 07777, {}};
    }
    return refused(std::strerror(ELOOP));
}

}  // namespace

void OutputWriter::fail_operation(uint64_t operation) {
    // The count starts over, so the number given counts from this call.
    operation_count.store(0);
    failing_operation.store(operation);
}

uint64_t OutputWriter::operations() { return operation_count.load(); }

bool OutputWriter::injected_failure() {
    const uint64_t n = operation_count.fetch_add(1) + 1;
    return n == failing_operation.load();
}

OutputWriter::~OutputWriter() {
    if (is_open()) abandon();
}

bool OutputWriter::fail(int error_number) { return fail(std::string(std::strerror(error_number))); }

// Keeps the first reason, as later failures may only follow from it, and returns false so that
// callers can return the call itself. An empty reason is replaced, because failed() takes an empty
// error_ for success.
bool OutputWriter::fail(std::string reason) {
    if (error_.empty()) error_ = reason.empty() ? std::string(std::strerror(EIO)) : std::move(reason);
    return false;
}

bool OutputWriter::open(const fs::path& path, Kind kind, Durability durability, Replace replace) {
    // A writer can be used again: an output still open is given up first, then the state of the
    // last one is cleared. A failure before fd_ holds a descriptor leaves the writer closed.
    if (is_open()) abandon();
    quiet_write_signals();
    kind_ = kind;
    durability_ = durability;
    replace_ = replace;
    error_.clear();
    kept_ = false;
    size_ = 0;
    buffer_.clear();
    through_ = false;
    seekable_ = false;
    start_offset_ = 0;
    if (path.empty()) return fail("no file name");
    if (injected_failure()) return fail(EACCES);
    const Resolved resolved = resolve(path);
    if (resolved.what == Resolved::What::refused) return fail(resolved.reason);
    target_ = resolved.path;
    struct stat there {};
    // Refused here before any content is produced; commit checks again through link, since a file
    // may appear meanwhile.
    if (replace == Replace::never && resolved.what == Resolved::What::replace &&
        ::lstat(target_.c_str(), &there) == 0) {
        return fail(std::string(output_already_there));
    }
    if (resolved.what == Resolved::What::through) {
        through_ = true;
        written_ = target_;
        const int own = own_descriptor(target_);
        if (own >= 0) {
            const int flags = ::fcntl(own, F_GETFL);
            if (flags < 0) return fail(errno);
            // A descriptor open only for reading is refused now rather than at the first write.
            if ((flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
            // A duplicate shares the original's file position, so writing goes on from where it
            // stands, and closing it at the end leaves the original open. Numbers from 3 up stay
            // clear of the standard streams.
            fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
        } else {
            // Without O_CREAT or O_TRUNC: nothing is created, and old content stays until commit
            // cuts what is left of it. O_NOCTTY keeps a terminal from becoming the controlling
            // one.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (fd_ < 0) return fail(errno);
        struct stat info {};
        const int flags = ::fcntl(fd_, F_GETFL);
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        // Files opened for appending are left out, because Linux puts pwrite's bytes at their end
        // whatever the offset.
        seekable_ =
            ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 && at >= 0;
        start_offset_ = seekable_ ? static_cast<uint64_t>(at) : 0;
    } else {
        // A rename asks for rights on the folder, not on the file, so without this check a
        // read-only file would be replaced.
        if (resolved.mode != 0 && ::access(target_.c_str(), W_OK) != 0) {
            return fail(errno == EACCES ? std::string("it is read-only") : std::string(std::strerror(errno)));
        }
        written_ = target_.string() + partial_suffix;
        // O_EXCL makes the partial this writer's own: one that is already there, even as a link,
        // makes the open fail instead of being written into.
        fd_ = ::open(written_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EEXIST) {
            return fail(written_.filename().string() +
                        " is in the way: another run is writing it, or one that was cut short left it (look at it, "
                        "then remove it)");
        }
        if (fd_ < 0) return fail(errno);
        if (resolved.mode != 0) ::fchmod(fd_, resolved.mode);  // the new content keeps the old file's permissions
        seekable_ = true;
    }
    buffer_.reserve(buffer_bytes);
    // Said by the name the user gave, unless a link led elsewhere.
    std::error_code ignored;
    shown_partial_ = fs::absolute(path, ignored) == target_ ? path.string() + partial_suffix : written_.string();
    // Put together now, because a signal handler may not allocate.
    slot_ = take_slot(std::string(program_name) + ": " + path.string() + " was cut short" +
                          (through_ ? std::string() : "; what was written is in " + shown_partial_) + "\n",
                      through_ ? std::string() : written_.string());
    return true;
}

// Counts as one operation however many system calls it takes. A write may take only part: when 60
// of 100 bytes are taken, the next call offers the last 40. A result of 0 is treated as a full
// device, so the loop cannot spin.
bool OutputWriter::write_out(const uint8_t* bytes, size_t size) {
    if (injected_failure()) return fail(ENOSPC);
    for (size_t put = 0; put < size;) {
        const ssize_t n = ::write(fd_, bytes + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        put += static_cast<size_t>(n);
    }
    return true;
}

bool OutputWriter::write(std::span<const uint8_t> bytes) {
    if (!is_open() || failed()) return false;
    // Counts bytes still in the buffer too, so write_at may reach them.
    size_ += bytes.size();
    // With 60,000 bytes buffered, 5,536 more just fit the 65,536; one byte beyond that has the
    // buffer flushed first.
    if (buffer_.size() + bytes.size() <= buffer_bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    if (!flush()) return false;
    // A piece that would fill the buffer goes out directly; what came before it has just been
    // flushed, so the order holds.
    if (bytes.size() >= buffer_bytes) return write_out(bytes.data(), bytes.size());
    buffer_.assign(bytes.begin(), bytes.end());
    return true;
}

bool OutputWriter::write(std::string_view text) {
    return write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool OutputWriter::flush() {
    if (!is_open() || failed()) return false;
    if (buffer_.empty()) return true;
    const bool written = write_out(buffer_.data(), buffer_.size());
    // Emptied after a failure as well: error_ is set by then, and the bytes are not tried again.
    buffer_.clear();
    return written;
}

bool OutputWriter::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!is_open() || failed() || !seekable_) return false;
    // Only what was already appended may be written over: of 44 bytes, 4 at offset 40 pass and 4
    // at 41 fail.
    if (offset + bytes.size() > size_) return fail(EINVAL);
    // Buffered bytes must reach the file first; flushed later, they would cover the new ones.
    if (!flush()) return false;
    if (injected_failure()) return fail(EIO);
    return put_at(offset, bytes);
}

// pwrite leaves the file position alone, so later appends go on at the end. Offsets count from
// where the output began: in a file that stood at 100, offset 4 is byte 104.
bool OutputWriter::put_at(uint64_t offset, std::span<const uint8_t> bytes) {
    for (size_t put = 0; put < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + put, bytes.size() - put, static_cast<off_t>(start_offset_ + offset + put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        put += static_cast<size_t>(n);
    }
    return true;
}

// Asks the file itself, because size_ also counts bytes that were buffered or failed to be
// written.
uint64_t OutputWriter::size_on_disk() const {
    struct stat info {};
    if (!is_open() || !seekable_ || ::fstat(fd_, &info) != 0) return 0;
    const auto size = static_cast<uint64_t>(info.st_size);
    return size > start_offset_ ? size - start_offset_ : 0;
}

// Works after a failure, when write_at refuses. The range must lie within what is on disk, so the
// file never grows here, and error_ is put back so that a failed repair does not change the reason
// told.
bool OutputWriter::repair_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!is_open() || !seekable_ || offset + bytes.size() > size_on_disk()) return false;
    const std::string error = error_;
    const bool put = put_at(offset, bytes);
    error_ = error;
    return put;
}

// The order matters: flush, cut, sync, close, and only then rename. Renamed before its data was
// synced, the target could be found empty or short after a system crash. Each step is skipped once
// something has failed, except the close, which must happen either way.
bool OutputWriter::commit() {
    if (!is_open()) return fail("it was not opened");
    flush();
    if (!failed() && injected_failure()) fail(EIO);
    if (!failed() && through_ && seekable_) {
        // What stood there past the new content goes, now that the new content is complete.
        struct stat info {};
        // When the file stood at 100 and 50 bytes were written, it is cut to 150.
        const off_t end = static_cast<off_t>(start_offset_ + size_);
        if (::fstat(fd_, &info) == 0 && info.st_size > end && ::ftruncate(fd_, end) != 0) fail(errno);
    }
    // EINVAL means the file does not support syncing, which is no failed write.
    if (!failed() && !through_ && durability_ == Durability::synced && ::fdatasync(fd_) != 0 && errno != EINVAL) {
        fail(errno);
    }
    // Some file systems report a failed write only at close. EINTR is passed over, as Linux has
    // released the descriptor by then.
    if (::close(fd_) != 0 && errno != EINTR && !failed()) fail(errno);
    fd_ = -1;
    if (!failed() && !through_) {
        struct stat before {
        }, after{};
        // Compared before the rename, after which the partial's name is normally gone.
        const bool same_file = ::stat(written_.c_str(), &before) == 0 && ::stat(target_.c_str(), &after) == 0 &&
                               before.st_dev == after.st_dev && before.st_ino == after.st_ino;
        if (replace_ == Replace::never) {
            // A second name made only where there is none: a file that came meanwhile stays.
            if (::link(written_.c_str(), target_.c_str()) != 0) {
                fail(errno == EEXIST ? std::string(output_already_there) : std::string(std::strerror(errno)));
            } else {
                ::unlink(written_.c_str());
            }
        } else if (::rename(written_.c_str(), target_.c_str()) != 0) {
            fail(errno);
        } else if (same_file) {
            ::unlink(written_.c_str());  // both names were one file already: rename leaves them both
        }
    }
    if (failed()) {
        // Between open and given up: is_open() is already false, but abandon, which returns at
        // once for -1, still deals with the partial and the slot.
        fd_ = -2;  // abandon() below closes nothing more
        abandon();
        return false;
    }
    give_back(slot_);
    return true;
}

void OutputWriter::abandon() {
    // Nothing is open, or it was settled before; what kept_ says of the last output stays.
    if (fd_ == -1) return;
    if (fd_ >= 0) {
        // The rest of the buffer is worth saving for a recording. After a failed write, flush does
        // nothing here.
        if (kind_ == Kind::recording) flush();
        ::close(fd_);
    }
    fd_ = -1;
    give_back(slot_);
    kept_ = false;
    // Written through, there is no partial to keep or remove.
    if (through_) return;
    struct stat info {};
    // An empty partial is removed even for a recording, as it holds nothing to look at.
    if (kind_ == Kind::recording && ::lstat(written_.c_str(), &info) == 0 && info.st_size > 0) {
        kept_ = true;
    } else {
        ::unlink(written_.c_str());
    }
    buffer_.clear();
}

void OutputWriter::discard() {
    // With the kind changed first, abandon neither flushes the buffer nor keeps the partial.
    kind_ = Kind::whole;
    abandon();
}

std::string OutputWriter::kept_note() const {
    return kept_ ? "; what was written is in " + shown_partial_ : std::string();
}

namespace {
bool write_whole(const fs::path& path, std::span<const uint8_t> bytes, OutputWriter::Replace replace,
                 std::string& error) {
    OutputWriter out;
    if (out.open(path, OutputWriter::Kind::whole, OutputWriter::Durability::synced, replace) && out.write(bytes) &&
        out.commit()) {
        return true;
    }
    error = out.error();
    // Needed when write failed with the output open; after a failed open or commit it finds
    // nothing to do.
    out.abandon();
    return false;
}
}  // namespace

bool write_output_file(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
    return write_whole(path, bytes, OutputWriter::Replace::allowed, error);
}

bool write_new_output_file(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
    return write_whole(path, bytes, OutputWriter::Replace::never, error);
}

void set_output_program_name(const char* name) { std::snprintf(program_name, sizeof program_name, "%s", name); }

int say_outputs_cut_short(int fd) {
    int said = 0;
    for (Slot& slot : slots) {
        // A slot in state 1 is passed over, since its text may be half written.
        if (slot.state.load() != 2) continue;
        const size_t length = ::strnlen(slot.line, sizeof slot.line);
        if (::write(fd, slot.line, length) < 0) {
            // Nothing more can be done from a signal handler.
        }
        ++said;
    }
    return said;
}

void remove_partials_now() {
    for (Slot& slot : slots) {
        // The partial's name is empty for an output written through, whose target must not be
        // removed.
        if (slot.state.load() == 2 && slot.partial[0] != '\0') ::unlink(slot.partial);
    }
}

namespace {
// Restores the default action and raises the signal again, so that the parent sees the program
// ended by it. The signal is blocked while its handler runs and takes effect on return.
void remove_partials_and_end(int signal) {
    remove_partials_now();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
}  // namespace

void remove_partials_on_signals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = remove_partials_and_end;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

std::string shown_text(std::string_view text, size_t most) {
    std::string shown;
    const auto hex = [&](unsigned char c) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", c);
        shown += code;
    };
    for (size_t i = 0; i < text.size();) {
        // Checked only between whole pieces, so no escape or sequence is split. The text may
        // therefore pass the limit a little: with 79 of 80 bytes used, a \xHH still goes in and
        // makes 83.
        if (most != 0 && shown.size() >= most) return shown + "...";
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            shown += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            ++i;
        } else if (c == '\\') {
            shown += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            hex(c);
            ++i;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
        } else {
            // A well-formed UTF-8 sequence (no overlong form, no surrogate, nothing past U+10FFFF) stays as it is.
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool good = length != 0 && c <= 0xF4 && i + length <= text.size();
            for (size_t k = 1; good && k < length; ++k) good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (good && length >= 3) {
                const auto second = static_cast<unsigned char>(text[i + 1]);
                // The second byte settles the rest: ED A0 80 would be the surrogate U+D800, so it
                // is refused and shown as \xED\xA0\x80.
                good = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0) &&
                       !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second >= 0x90);
            }
            if (good) {
                shown.append(text.substr(i, length));
                i += length;
            } else {
                // Only this byte is used up; the next is judged by itself, so good text after a
                // bad byte is kept.
                hex(c);
                ++i;
            }
        }
    }
    return shown;
}

}  // namespace common
