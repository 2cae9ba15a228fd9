/*
 * Carries out the program's DOS calls against one host folder: files by handle, date and time,
 * interrupt vectors and a small DEL command. File names are checked first, then looked up in the
 * layer that holds what the program wrote or removed, and after that in the folder, without regard
 * to case. In layered mode writes and removals stay in the layer; in through mode they reach the
 * folder. The folder's files are opened by open_inside, which also decides what is refused. The
 * BIOS tick count serves as the clock, and its midnight flag moves the date.
 */
#include "pc/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
// Set only on Linux with the header present; otherwise open_beneath is left with plain openat,
// which follows no link.
#define KORVAX_HAVE_OPENAT2 1
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/core/interrupt_vectors.h"

namespace pc {

namespace {
// DOS turns BIOS ticks into clock time with the PIT's nominal 1 193 180 Hz.
constexpr uint64_t hundredths_per_tick_num = 6'553'600;  // 100 * 65536
// A tick is about 5.49 hundredths of a second, so the time of day moves in steps of five or six
// hundredths.
constexpr uint64_t hundredths_per_tick_den = 1'193'180;
// The boot year is clamped into this range, while set_date refuses a year outside it.
constexpr int first_year = 1980;
constexpr int last_year = 2099;

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast keeps bytes above 7Fh from reaching toupper as negative numbers, for which the C
    // library defines no result.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Neither a slash, a backslash, a colon nor a wildcard is in the set, so a name made of these
// characters is a single name and not a path or a pattern.
bool valid_name_char(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // A run of blanks separates like a single one, and blanks at the end of the line add no
        // empty word.
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

std::chrono::sys_days to_days(int year, int month, int day) {
    return std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                       std::chrono::day(static_cast<unsigned>(day))};
}

// Opens `name` under the folder `dir_fd`: with openat2 so that a link may
// be followed only while it stays beneath the folder (EXDEV otherwise), or,
// where the kernel has no openat2 or a sandbox refuses it, with no link
// followed at all (ELOOP).
int open_beneath(int dir_fd, const char* name, int flags) {
    flags |= O_CLOEXEC | O_NONBLOCK;  // a FIFO of the name must not hold the program up
#ifdef KORVAX_HAVE_OPENAT2
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // openat2 rejects a mode other than zero when the flags do not ask for a file to be made.
    how.mode = (flags & O_CREAT) != 0 ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The tries are limited so that steady renaming cannot hold the call up; after the eighth, the
    // stricter openat below decides.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS || errno == EPERM) break;
        if (errno != EAGAIN && errno != EINTR) return -1;  // EAGAIN: a rename raced the lookup
    }
#endif
    // O_NOFOLLOW looks at the last part of a path alone, which is enough here because the names
    // passed in contain no slash.
    return ::openat(dir_fd, name, flags | O_NOFOLLOW, 0666);
}

bool leads_out(int error) { return error == EXDEV || error == ELOOP; }

// Judged by the permission bits and not by trying to write, so a file of mode 0444 counts as
// read-only even for a user whom the kernel would let write it.
bool read_only_mode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }
}  // namespace

// A folder that cannot be opened does not stop the construction: directory_fd_ stays negative and
// find_entry then finds nothing.
Dos::Dos(Memory& memory, Bios& bios, Console& console, HostLink& host, std::filesystem::path directory,
         const CivilTime& boot_time, DosWrites writes)
    : memory_(memory),
      bios_(bios),
      console_(console),
      host_(host),
      directory_(std::move(directory)),
      files_(handle_count),
      writes_(writes) {
    // The folder itself may be a link: it is followed once, here.
    directory_fd_ = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // What the BIOS and DOS take from the battery clock at boot.
    date_ = to_days(std::clamp(boot_time.year, first_year, last_year), boot_time.month, boot_time.day);
    // Setting the time also takes the midnight flag, so a flag raised earlier does not move the
    // date just set.
    set_time({boot_time.hour, boot_time.minute, boot_time.second, 0});
}

Dos::~Dos() {
    close_all();
    if (directory_fd_ >= 0) ::close(directory_fd_);
}

// A layered file has no descriptor to close; clearing its slot gives up this handle's share of the
// bytes.
void Dos::close_all() {
    for (OpenFile& f : files_) {
        if (f.fd >= 0) ::close(f.fd);
        f = OpenFile{};
    }
}

FarPtr Dos::get_vector(uint8_t vector) { return memory_.read_far(interrupt_vector::slot(vector)); }

void Dos::set_vector(uint8_t vector, FarPtr handler) {
    // DOS writes the vector with interrupts off, so no interrupt sees half of it.
    memory_.write_far(interrupt_vector::slot(vector), handler);
}

// One call moves the date by a single day at most. get_date and get_time both call it before they
// answer, so a midnight is noticed whichever the program asks for first.
void Dos::advance_date_past_midnight() {
    if (bios_.take_midnight_flag()) date_ += std::chrono::days(1);
}

DosDate Dos::get_date() {
    advance_date_past_midnight();
    const std::chrono::year_month_day ymd(date_);
    // c_encoding counts from 0 for Sunday to 6 for Saturday.
    const std::chrono::weekday weekday(date_);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(weekday.c_encoding())};
}

bool Dos::set_date(int year, int month, int day) {
    if (year < first_year || year > last_year || !valid_date(year, month, day)) return false;
    // A midnight still pending belongs to the old date; left there, it would move the new date on
    // by a day at the next reading. A refused date returns before this and changes nothing.
    bios_.take_midnight_flag();
    date_ = to_days(year, month, day);
    return true;
}

DosTime Dos::get_time() {
    advance_date_past_midnight();
    const uint64_t ticks = bios_.tick_count();
    // The product needs 64 bits: it outgrows 32 after 655 ticks, some 36 seconds into the day. For
    // example, 65,543 ticks give 359,998 hundredths, which the steps below split into 0:59:59.98.
    uint64_t hundredths = ticks * hundredths_per_tick_num / hundredths_per_tick_den;
    DosTime t;
    t.hundredths = static_cast<int>(hundredths % 100);
    hundredths /= 100;
    t.second = static_cast<int>(hundredths % 60);
    hundredths /= 60;
    t.minute = static_cast<int>(hundredths % 60);
    // The remainder keeps the hour within 0 to 23 even if the tick count has reached a whole day.
    t.hour = static_cast<int>(hundredths / 60 % 24);
    return t;
}

bool Dos::set_time(const DosTime& t) {
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
        t.hundredths < 0 || t.hundredths > 99) {
        return false;
    }
    // One o'clock is 360,000 hundredths and becomes 65,544 ticks, which get_time reads back as
    // 1:00:00.03. Rounding down would give 65,543 ticks and a time before the one set.
    const uint64_t hundredths = ((static_cast<uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    // Rounded up, so that reading the time straight back never gives an earlier one.
    const uint64_t ticks =
        (hundredths * hundredths_per_tick_den + hundredths_per_tick_num - 1) / hundredths_per_tick_num;
    // Rounding up can reach midnight: 23:59:59.99 gives 1,573,040 ticks. The cap keeps the count
    // below a full day.
    bios_.set_tick_count(static_cast<uint32_t>(std::min<uint64_t>(ticks, Bios::ticks_per_day - 1)));
    bios_.take_midnight_flag();
    return true;
}

// GAME.DAT splits into GAME and DAT, and README has an empty extension. A leading dot leaves the
// base empty, so the folder entries "." and ".." are refused, and a second dot is refused in the
// extension.
bool Dos::valid_name(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string_view::npos) return false;
    auto ok = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return valid_name_char(static_cast<unsigned char>(c)); });
    };
    return ok(base) && ok(ext);
}

// Reads through the whole folder, because the host may tell upper and lower case apart while DOS
// does not. The entry returned carries the host's own spelling, which later opens must use. Host
// names that do not fit the 8.3 form are passed over.
std::optional<Dos::Entry> Dos::find_entry(std::string_view name) const {
    if (!valid_name(name) || directory_fd_ < 0) return std::nullopt;
    // A descriptor of its own, because closedir closes the one that fdopendir was given and
    // directory_fd_ must stay open. A duplicate would also share its reading position with
    // directory_fd_.
    const int list_fd = ::openat(directory_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(list_fd);
    if (listing == nullptr) {
        ::close(list_fd);
        return std::nullopt;
    }
    const std::string wanted = upper(name);
    std::vector<Entry> files, others;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string host_name = entry->d_name;
        if (!valid_name(host_name) || upper(host_name) != wanted) continue;
        struct stat info {};
        // A link is recorded as a link and not as what it points to; whether it may be followed is
        // settled when it is opened. An entry that vanished since it was listed is skipped.
        if (::fstatat(directory_fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const Entry found{host_name, static_cast<mode_t>(info.st_mode & S_IFMT)};
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ? files : others).push_back(found);
    }
    ::closedir(listing);
    // Names differing only in case: always the same one, a file before anything else.
    const auto by_name = [](const Entry& a, const Entry& b) { return a.host_name < b.host_name; };
    // The order of a listing is up to the file system, so the choice must not depend on it. Of
    // game.dat and GAME.DAT the second is taken, since capitals sort first.
    std::sort(files.begin(), files.end(), by_name);
    std::sort(others.begin(), others.end(), by_name);
    if (!files.empty()) return files.front();
    if (!others.empty()) return others.front();
    return std::nullopt;
}

// Looks in the folder alone, while written_file answers for the layer. A link counts as a file
// here, so a name returned may still be refused on opening.
std::optional<std::string> Dos::find_file(std::string_view name) const {
    const auto entry = find_entry(name);
    if (!entry || !(S_ISREG(entry->type) || S_ISLNK(entry->type))) return std::nullopt;
    return entry->host_name;
}

std::optional<std::vector<uint8_t>> Dos::written_file(std::string_view name) const {
    return layer_.bytes_of(upper(name));
}

// Stores the bytes under the upper-case name, the key by which create, open and remove look a file
// up.
bool Dos::put_file(std::string_view name, std::vector<uint8_t> bytes) {
    return valid_name(name) && layer_.put(upper(name), std::move(bytes)) != nullptr;
}

// The kind is part of the key, so one file can be reported once for each sort of trouble, but a
// program that tries it again and again does not repeat the message.
void Dos::say_once(const std::string& host_name, const std::string& kind, const std::string& text) {
    if (said_.insert(kind + '\n' + host_name).second) host_.diagnostic("korvax: " + text);
}

// Why a link was not followed, as the host can tell it: one that leads round
// in a loop, one by an absolute path into the folder (which the lookup
// beneath the folder refuses, as it does every absolute link), or one out.
void Dos::refuse_link(const std::string& host_name, int error) {
    const std::filesystem::path link = directory_ / host_name;
    std::error_code unknown;
    const std::filesystem::path target = std::filesystem::read_symlink(link, unknown);
    char resolved[PATH_MAX];
    char folder[PATH_MAX];
    // ELOOP from the failed open does not prove a loop, since O_NOFOLLOW gives it for a plain link
    // too. realpath follows the links and reports it only when they do not end.
    const bool loops = ::realpath(link.c_str(), resolved) == nullptr && errno == ELOOP;
    bool inside = false;
    if (!loops && ::realpath(directory_.c_str(), folder) != nullptr) {
        const std::filesystem::path where =
            std::filesystem::weakly_canonical(link, unknown).lexically_relative(folder);
        // For a folder /dos, a target /dos/a.dat gives a.dat and counts as inside, while
        // /tmp/a.dat gives ../tmp/a.dat and does not.
        inside = !unknown && !where.empty() && *where.begin() != "..";
    }
    if (loops) {
        say_once(host_name, "link", link.string() + " is a link that leads round in a loop; DOS cannot open it (make it name a file)");
    } else if (inside && target.is_absolute()) {
        say_once(host_name, "link", link.string() + " is a link by an absolute path; DOS follows only relative links that stay inside the folder (make it relative: ln -sfr " + target.string() + " " + link.string() + ")");
    } else if (inside && error == ELOOP) {
        say_once(host_name, "link", link.string() + " is a link, and this system lets DOS follow none (it has no openat2)");
    } else {
        say_once(host_name, "link", link.string() + " is a link that leads out of the DOS folder; DOS does not follow it");
    }
}

void Dos::say_not_a_file(const Entry& entry) {
    const char* what = S_ISDIR(entry.type)    ? "a folder"
                       : S_ISFIFO(entry.type) ? "a FIFO"
                       : S_ISSOCK(entry.type) ? "a socket"
                                              : "a device";
    say_once(entry.host_name, "kind",
             (directory_ / entry.host_name).string() + " is " + what +
                 ", not a file: DOS neither opens it nor makes a file of its name (move it out of the folder)");
}

// Returns a descriptor, or -1 with `error` set. `to_write` tells the purpose apart from the flags:
// may_write, open and remove pass true with O_RDONLY, so that a read-only file is refused although
// opening it for reading would succeed.
int Dos::open_inside(const std::string& host_name, int flags, bool to_write, DosError& error) {
    const int fd = open_beneath(directory_fd_, host_name.c_str(), flags);
    if (fd < 0) {
        // Copied at once, because the calls made for the messages below may change errno.
        const int why = errno;
        if (leads_out(why)) {
            refuse_link(host_name, why);
        } else if ((why == EACCES || why == EPERM) && (flags & O_CREAT) != 0 && !find_entry(host_name)) {
            // Nothing of that name exists, so the refusal concerns the folder. It is noted under
            // the folder's path and told once, however many files the program tries to make.
            say_once(directory_.string(), "folder",
                     directory_.string() + " cannot be written (" + std::strerror(why) + "): the program could not make " +
                         host_name + " there (make the folder writable, or run without --dir-writes, which keeps what "
                         "the program writes apart from the folder)");
        } else if ((why == EACCES || why == EPERM) && (flags & O_ACCMODE) == O_RDONLY) {
            say_once(host_name, "read", (directory_ / host_name).string() + " cannot be read (" + std::strerror(why) +
                                            "): DOS cannot open it (give yourself read permission: chmod u+r)");
        } else if (why == EACCES || why == EPERM) {
            say_once(host_name, "write", (directory_ / host_name).string() + " cannot be written (" +
                                             std::strerror(why) + "): DOS does not write it or remove it");
        }
        // Only a missing file that was not to be made counts as not found; other failures reach
        // the program as access denied.
        error = why == ENOENT && (flags & O_CREAT) == 0 ? DosError::file_not_found : DosError::access_denied;
        return -1;
    }
    struct stat info {};
    // Checks the open descriptor and not the name, so the answer holds for the very file that will
    // be used, even if the name has been given to another since.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        say_not_a_file({host_name, static_cast<mode_t>(info.st_mode & S_IFMT)});
        error = DosError::access_denied;
        return -1;
    }
    if (to_write && read_only_mode(info.st_mode)) {
        ::close(fd);
        say_once(host_name, "read-only",
                 (directory_ / host_name).string() +
                     " is read-only: DOS does not write it or remove it, and the program reads what it holds (make it "
                     "writable, or remove it)");
        error = DosError::access_denied;
        return -1;
    }
    // Bytes written here would show under the other names as well. A removal passes O_RDONLY and
    // is let through, since it takes away one name and leaves the others.
    if (to_write && writes_ == DosWrites::through && (flags & O_ACCMODE) != O_RDONLY && info.st_nlink > 1) {
        ::close(fd);
        say_once(host_name, "links",
                 (directory_ / host_name).string() +
                     " has other names (hard links), which may lie outside the folder: DOS does not write it with "
                     "--dir-writes (run without it, or put a copy of the file in its place)");
        error = DosError::access_denied;
        return -1;
    }
    // Reads and writes of a regular file wait as they always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Asks the folder whether DOS could create or replace this name, without changing anything there.
// A name not in the folder may be written; an existing file is opened for reading as a trial and
// closed again.
bool Dos::may_write(std::string_view name, DosError& error) {
    const auto entry = find_entry(name);
    if (!entry) return true;
    if (!S_ISREG(entry->type) && !S_ISLNK(entry->type)) {
        say_not_a_file(*entry);
        error = DosError::access_denied;
        return false;
    }
    const int fd = open_inside(entry->host_name, O_RDONLY, true, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Counts the operation and is true for the one chosen to fail. Each file call must come here
// exactly once, before its other checks, so that refused calls count too; read does so through
// read_host, and a second call would shift the numbering.
bool Dos::injected_failure() { return ++operations_ == failing_operation_; }

// Gives null for a handle below first_file_handle, past the table or not open, which the callers
// turn into invalid_handle.
Dos::OpenFile* Dos::file(uint16_t handle) {
    if (handle < first_file_handle || handle >= handle_count || !files_[handle].open()) return nullptr;
    return &files_[handle];
}

// Hands out the lowest free handle, as DOS does. It takes over the descriptor: when the table is
// full it is closed here, and the caller must not close it again.
DosResult<uint16_t> Dos::take_handle(OpenFile opened) {
    for (uint16_t h = first_file_handle; h < handle_count; ++h) {
        if (!files_[h].open()) {
            files_[h] = std::move(opened);
            return {h};
        }
    }
    if (opened.fd >= 0) ::close(opened.fd);
    return {0, DosError::too_many_open_files};
}

// An existing entry keeps its host spelling: creating SAVE.DAT empties a save.dat already there
// and puts no second file beside it. A new file gets the upper-case name.
DosResult<uint16_t> Dos::create_through(std::string_view name) {
    const auto entry = find_entry(name);
    if (entry && !S_ISREG(entry->type) && !S_ISLNK(entry->type)) {
        say_not_a_file(*entry);
        return {0, DosError::access_denied};
    }
    DosError error = DosError::none;
    // Truncated only once it is known to be a regular file of the folder that may be written.
    const int fd = open_inside(entry ? entry->host_name : upper(name), O_RDWR | O_CREAT, true, error);
    if (fd < 0) return {0, error};
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return {0, DosError::access_denied};
    }
    return take_handle({fd, DosOpenMode::read_write, nullptr, 0});
}

DosResult<uint16_t> Dos::create(std::string_view name) {
    if (injected_failure()) return {0, DosError::access_denied};
    if (!valid_name(name)) return {0, DosError::path_not_found};
    if (writes_ == DosWrites::through) return create_through(name);
    const std::string key = upper(name);
    std::shared_ptr<DosLayer::File> made;
    if (layer_.seen(key) == DosLayer::Seen::written) {
        made = layer_.file(key);  // truncated in place, as DOS does a file another handle has open
        made->bytes.clear();
    } else {
        DosError error = DosError::none;
        // The folder has a say only while the layer knows nothing of the name. A file the program
        // has removed no longer stands in the way of a new one.
        if (layer_.seen(key) == DosLayer::Seen::through && !may_write(name, error)) return {0, error};
        made = layer_.put(key);
    }
    return take_handle({-1, DosOpenMode::read_write, made, 0});
}

// Serves reading in both write modes, and writing in through mode. A read passes false for
// to_write, so a read-only file still opens for it.
DosResult<uint16_t> Dos::open_through(const std::string& host_name, DosOpenMode mode) {
    const int flags = mode == DosOpenMode::read ? O_RDONLY : mode == DosOpenMode::write ? O_WRONLY : O_RDWR;
    DosError error = DosError::none;
    const int fd = open_inside(host_name, flags, mode != DosOpenMode::read, error);
    if (fd < 0) return {0, error};
    return take_handle({fd, mode, nullptr, 0});
}

DosResult<uint16_t> Dos::open(std::string_view name, DosOpenMode mode) {
    if (injected_failure()) return {0, DosError::access_denied};
    if (!valid_name(name)) return {0, DosError::path_not_found};
    const std::string key = upper(name);
    const auto not_found = [&]() -> DosResult<uint16_t> {
        // Each missing name is kept once, in the spelling the program used and in the order of the
        // first attempts.
        if (std::find(not_found_.begin(), not_found_.end(), name) == not_found_.end()) not_found_.emplace_back(name);
        return {0, DosError::file_not_found};
    };
    // The layer is asked before the folder: a removed name is not found even if the folder still
    // has the file, and a written one hides the folder's copy.
    switch (layer_.seen(key)) {
    case DosLayer::Seen::removed:
        return not_found();
    case DosLayer::Seen::written:
        return take_handle({-1, mode, layer_.file(key), 0});
    case DosLayer::Seen::through:
        break;
    }
    const auto entry = find_entry(name);
    if (!entry) return not_found();
    if (!S_ISREG(entry->type) && !S_ISLNK(entry->type)) {
        say_not_a_file(*entry);
        return not_found();
    }
    if (writes_ == DosWrites::through || mode == DosOpenMode::read) return open_through(entry->host_name, mode);
    // To be written, the folder's file is copied into the layer first.
    DosError error = DosError::none;
    // Only reading is asked of the host, since the program's writes go to the copy; to_write is
    // still true, so a read-only file refuses here as it would in through mode.
    const int fd = open_inside(entry->host_name, O_RDONLY, true, error);
    if (fd < 0) return {0, error};
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    // Stops at the end of the file or once more than the layer's capacity has been read, so a huge
    // file takes up no more than that capacity and one block.
    for (ssize_t n; bytes.size() <= DosLayer::capacity_bytes && (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {0, DosError::access_denied};
        }
        bytes.insert(bytes.end(), block, block + n);
    }
    ::close(fd);
    const auto copied = layer_.put(key, std::move(bytes));
    if (!copied) return {0, DosError::access_denied};
    return take_handle({-1, mode, copied, 0});
}

DosError Dos::close(uint16_t handle) {
    // An injected failure is reported only after the slot has been freed, so the handle is closed
    // even when the program is told otherwise.
    const bool failing = injected_failure();
    OpenFile* f = file(handle);
    if (f == nullptr) return DosError::invalid_handle;
    if (f->fd >= 0) ::close(f->fd);
    *f = OpenFile{};
    return failing ? DosError::access_denied : DosError::none;
}

DosResult<uint16_t> Dos::read_host(uint16_t handle, std::span<uint8_t> out) {
    if (injected_failure()) return {0, DosError::access_denied};
    OpenFile* f = file(handle);
    if (f == nullptr) return {0, DosError::invalid_handle};
    if (f->mode == DosOpenMode::write) return {0, DosError::access_denied};
    // The result has 16 bits, so a span of 70,000 bytes is filled only up to 65,535.
    const size_t count = std::min<size_t>(out.size(), 0xFFFF);
    if (f->layered) {
        const std::vector<uint8_t>& bytes = f->layered->bytes;
        // With 100 bytes held, a read of 20 at position 90 gets 10, and one at position 100 gets
        // 0, which is how DOS shows the end of a file.
        const size_t got = f->position < bytes.size() ? std::min<size_t>(count, bytes.size() - f->position) : 0;
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(f->position), got, out.begin());
        f->position += got;
        return {static_cast<uint16_t>(got)};
    }
    size_t got = 0;
    // The host may return fewer bytes than asked, so the loop goes on until the count is met or
    // the file ends. An error after some bytes returns those bytes as a success.
    while (got < count) {
        const ssize_t n = ::read(f->fd, out.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && got == 0) return {0, DosError::access_denied};
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return {static_cast<uint16_t>(got)};
}

DosResult<uint16_t> Dos::read(uint16_t handle, FarPtr buffer, uint16_t count) {
    std::vector<uint8_t> bytes(count);
    const auto result = read_host(handle, bytes);
    // Only the bytes actually read reach the program's memory; the rest of its buffer keeps what
    // it held.
    if (result.ok()) memory_.write_block(buffer, std::span<const uint8_t>(bytes.data(), result.value));
    return result;
}

DosResult<uint16_t> Dos::write(uint16_t handle, FarPtr buffer, uint16_t count) {
    if (injected_failure()) return {0, DosError::access_denied};
    OpenFile* f = file(handle);
    if (f == nullptr) return {0, DosError::invalid_handle};
    if (f->mode == DosOpenMode::read) return {0, DosError::access_denied};
    std::vector<uint8_t> bytes(count);
    memory_.read_block(buffer, bytes);
    if (f->layered) {
        // As on DOS, a full disk shows as fewer bytes written.
        std::vector<uint8_t>& held = f->layered->bytes;
        const uint64_t room = layer_.room_for(*f->layered);
        // The write may go as far as the room allows, and over bytes the file already holds in any
        // case. With 100 bytes held and room for 110, a write of 40 at position 80 puts 30; with
        // no room it puts 20.
        const uint64_t end = std::min<uint64_t>(f->position + count, std::max<uint64_t>(room, held.size()));
        const size_t put = end > f->position ? static_cast<size_t>(end - f->position) : 0;
        // After a seek past the end, the bytes between the old end and the position are filled
        // with zeros.
        if (held.size() < f->position + put) held.resize(f->position + put);
        std::copy_n(bytes.begin(), put, held.begin() + static_cast<ptrdiff_t>(f->position));
        f->position += put;
        return {static_cast<uint16_t>(put)};
    }
    size_t put = 0;
    while (put < count) {
        const ssize_t n = ::write(f->fd, bytes.data() + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        // A full disk is not an error to DOS: the call succeeds with a count of 0, and the program
        // has to compare it with what it asked for.
        if (n < 0 && put == 0 && errno != ENOSPC) return {0, DosError::access_denied};
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    return {static_cast<uint16_t>(put)};
}

DosResult<uint32_t> Dos::seek(uint16_t handle, int32_t offset, DosSeek origin) {
    if (injected_failure()) return {0, DosError::seek_error};
    OpenFile* f = file(handle);
    if (f == nullptr) return {0, DosError::invalid_handle};
    if (f->layered) {
        const int64_t from = origin == DosSeek::start     ? 0
                             : origin == DosSeek::current ? static_cast<int64_t>(f->position)
                                                          : static_cast<int64_t>(f->layered->bytes.size());
        const int64_t position = from + offset;
        // Refused before the position is stored, so the handle stays where it was. In a file of
        // 100 bytes, -10 from the end gives 90 and -110 fails; a position past the end is allowed.
        if (position < 0 || position > 0xFFFFFFFF) return {0, DosError::seek_error};
        f->position = static_cast<uint64_t>(position);
        return {static_cast<uint32_t>(position)};
    }
    const int whence = origin == DosSeek::start ? SEEK_SET : origin == DosSeek::current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(f->fd, offset, whence);
    if (position < 0 || position > 0xFFFFFFFF) return {0, DosError::seek_error};
    return {static_cast<uint32_t>(position)};
}

DosError Dos::remove(std::string_view name) {
    if (injected_failure()) return DosError::access_denied;
    if (!valid_name(name)) return DosError::path_not_found;
    const std::string key = upper(name);
    switch (layer_.seen(key)) {
    case DosLayer::Seen::removed:
        return DosError::file_not_found;
    case DosLayer::Seen::written:
        layer_.remove(key);
        return DosError::none;
    case DosLayer::Seen::through:
        break;
    }
    const auto entry = find_entry(name);
    if (!entry) return DosError::file_not_found;
    // A folder or device of that name is reported as missing, as in open, whereas create answers
    // access denied because the name is taken.
    if (!S_ISREG(entry->type) && !S_ISLNK(entry->type)) {
        say_not_a_file(*entry);
        return DosError::file_not_found;
    }
    // What the name stands for must be a regular file of the folder that may be written;
    // a link that stays inside goes, its target stays.
    DosError error = DosError::none;
    const int fd = open_inside(entry->host_name, O_RDONLY, true, error);
    if (fd < 0) return error;
    ::close(fd);
    // The folder's file stays; the removal is noted in the layer alone.
    if (writes_ == DosWrites::layered) {
        layer_.remove(key);
        return DosError::none;
    }
    return ::unlinkat(directory_fd_, entry->host_name.c_str(), 0) == 0 ? DosError::none : DosError::access_denied;
}

int Dos::open_handle_count() const {
    return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.open(); }));
}

void Dos::say(std::string_view text) { console_.write(text); }

// Returns 0 for success or an empty line, and 1 after printing a message. The deletion goes
// through remove, so it follows the same write mode and counts as one file operation.
int Dos::run_command(std::string_view command_line) {
    const std::vector<std::string> parts = words(command_line);
    if (parts.empty()) return 0;
    const std::string verb = upper(parts[0]);
    if (verb != "DEL" && verb != "ERASE") {
        say("Bad command or file name\n");
        return 1;
    }
    if (parts.size() < 2) {
        say("Required parameter missing\n");
        return 1;
    }
    if (parts.size() > 2) {
        say("Too many parameters\n");
        return 1;
    }
    // Only a plain name in the current directory: no path, drive, switch or wildcard.
    if (!valid_name(parts[1])) {
        say("Invalid file name\n");
        return 1;
    }
    switch (remove(parts[1])) {
    case DosError::none:
        return 0;
    case DosError::file_not_found:
        say("File not found\n");
        return 1;
    // An invalid name was turned away above, so what is left here is a refusal.
    default:
        say("Access denied\n");
        return 1;
    }
}

}  // namespace pc
