/*
 * Settles which folder a run uses as its DOS folder and writes it into the options.
 * settle_dos_folder gathers the process's places, lets choose_dos_folder pick between the start
 * folder and the per-user folder, and turns a failure into a message and an exit status. When the
 * per-user folder is picked, refresh_user_folder first brings its copies in line with the
 * installed files, comparing whole contents. lock_written_folder locks the folder named in the
 * options, so it belongs after settle_dos_folder. An empty path in a DosFolder is the sign of
 * failure.
 */
#include "host/base/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/base/user_folders.h"

#ifndef KORVAX_DATA_FROM_BIN
#define KORVAX_DATA_FROM_BIN "../share/korvax"
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: toupper is undefined for the negative values that a plain
// char can hold.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Not for a regular file's mode, which would fall through to "a device".
const char* kind_of(mode_t mode) {
    return S_ISDIR(mode) ? "a folder" : S_ISLNK(mode) ? "a link" : S_ISFIFO(mode) ? "a FIFO" : S_ISSOCK(mode) ? "a socket" : "a device";
}

// The bytes of a regular file, never waiting on a FIFO or a device of the
// name; `follow`: through a link to one. Nothing when it is none (`what` says
// what it is then) or cannot be read (`what` empty).
std::optional<std::string> read_regular(const fs::path& path, bool follow, std::string& what) {
    what.clear();
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_NOFOLLOW makes a final link fail with
    // ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    struct stat info {};
    if (fd < 0) {
        // lstat looks at the name itself, so the link is what gets described. A missing file
        // leaves `what` empty.
        if (errno == ELOOP && ::lstat(path.c_str(), &info) == 0) what = kind_of(info.st_mode);
        return std::nullopt;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        what = kind_of(info.st_mode);
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Compares the folders themselves rather than their spelling, so a path through a link matches
// too. An unknown (empty) place matches nothing, and neither does one that cannot be looked up.
bool same_place(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

// Made as the XDG base directory rules ask: 0700, with whatever parents are missing.
bool make_folder(const fs::path& folder, std::string& error) {
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) return true;
    const fs::path parent = folder.parent_path();
    // Parents come first: with only ~/.local there, ~/.local/share is made and then
    // ~/.local/share/korvax. Comparing with the folder itself ends the recursion at the root,
    // which is its own parent.
    if (!parent.empty() && parent != folder && !make_folder(parent, error)) return false;
    // EEXIST is no failure yet: another run may have made the folder since the check above. The
    // test below tells that from a file of the same name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!fs::is_directory(folder, ignored)) {
        error = folder.string() + " is in the way of the per-user folder: it is not a folder";
        return false;
    }
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and a stale one would give a misleading message.
            if (n == 0) errno = EIO;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// The copy is written beside its place and renamed over it, so that a run
// started meanwhile never reads half a file.
bool put_copy(const std::string& bytes, const fs::path& to, std::string& error) {
    // In the same folder, because rename cannot move a file between file systems. mkstemp fills in
    // the six X's in place.
    std::string temporary = to.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write into " + to.parent_path().string() + ": " + std::strerror(errno);
        return false;
    }
    // As any file the program writes: mkstemp's own 0600 would differ from SOUND.CFG beside it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool written = write_all(fd, bytes);
    // Saved at once, as close and unlink may change errno before the message is built.
    int write_errno = errno;
    // close can be the first to report a failed write. An earlier error from write_all keeps its
    // own errno.
    if (::close(fd) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = "cannot write " + to.string() + ": " + std::strerror(write_errno);
        return false;
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        error = "cannot write " + to.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

DosFolder failure(int status, std::string error) { return {{}, status, std::move(error), {}}; }

// Every installed data file that the per-user folder lacks, or holds otherwise, is copied into it.
// Only regular files are taken and replaced: anything else of a data file's name, on either side,
// is left as it is and said.
DosFolder refresh_user_folder(const fs::path& installed, const fs::path& user) {
    std::string error;
    if (!make_folder(user, error)) return failure(status_no_user_folder, error);
    DosFolder folder{user, 0, {}, {}};
    for (const char* name : data_file_names) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link to nowhere counts as present and ends in
        // the "cannot read" failure below instead of being skipped as a file that is not
        // installed.
        if (!fs::exists(fs::symlink_status(installed / name, ignored))) continue;
        std::string what;
        const auto bytes = read_regular(installed / name, true, what);
        if (!bytes && !what.empty()) {
            folder.notes.push_back("left out " + (installed / name).string() + ": it is " + what + ", not a data file");
            continue;
        }
        if (!bytes) return failure(status_no_data, "cannot read " + (installed / name).string());
        struct stat info {};
        // lstat does not follow links: one in the per-user folder is left and noted even when it
        // leads to a regular file.
        if (::lstat((user / name).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            folder.notes.push_back("left " + (user / name).string() + " as it is: it is " + kind_of(info.st_mode) +
                                   ", not korvax's copy of the installed data file, and the program reads only a "
                                   "file (remove it, and the next run puts the copy there)");
            continue;
        }
        // A missing or unreadable copy comes back as nothing, which never equals the installed
        // bytes, so it is written anew; an equal copy is not touched.
        if (read_regular(user / name, false, what) == bytes) continue;
        if (!put_copy(*bytes, user / name, error)) return failure(status_no_user_folder, error);
    }
    return folder;
}

}  // namespace

bool holds_data_files(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (!entry->is_regular_file(ignored)) continue;
        const std::string name = upper(entry->path().filename().string());
        for (const char* data_name : data_file_names) {
            if (name == data_name) return true;
        }
    }
    return false;
}

DataPlaces this_process_places() {
    DataPlaces places;
    std::error_code error;
    places.start_folder = fs::current_path(error);
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // From /usr/bin/korvax the default gives /usr/bin/../share/korvax, tidied to /usr/share/korvax
    // by text alone. An absolute KORVAX_DATA_FROM_BIN would replace the executable's folder
    // altogether.
    if (!error) places.installed_data = (executable.parent_path() / KORVAX_DATA_FROM_BIN).lexically_normal();
    places.user_folder = user_folder(UserFolder::data);
    return places;
}

DosFolder choose_dos_folder(const DataPlaces& places) {
    const bool installed = !places.installed_data.empty() && holds_data_files(places.installed_data);
    // A run started in the per-user folder would otherwise use the copies there as they are;
    // counting it as managed has them refreshed first. Without installed data it is treated like
    // any start folder.
    const bool managed = installed && (same_place(places.start_folder, places.installed_data) ||
                                       same_place(places.start_folder, places.user_folder));
    if (!managed && holds_data_files(places.start_folder)) return {places.start_folder, 0, {}, {}};
    if (!installed) {
        const std::string start = places.start_folder.empty()
                                      ? "the current folder"
                                      : "the current folder (" + places.start_folder.string() + ")";
        const std::string where = places.installed_data.empty() ? "installed beside korvax"
                                                                : "installed in " + places.installed_data.string();
        return failure(status_no_data, "the data files KORVAX.001 to KORVAX.005 are neither in " + start + " nor " +
                                           where + "; run korvax in a folder that holds them, or pass --dir DIR");
    }
    if (places.user_folder.empty()) {
        return failure(status_no_user_folder,
                       "no per-user folder for the installed data files: neither XDG_DATA_HOME nor HOME names a "
                       "home; pass --dir DIR");
    }
    return refresh_user_folder(places.installed_data, places.user_folder);
}

int lock_written_folder(const HostOptions& options, common::FolderLock& lock, std::FILE* err) {
    if (!options.dir_writes || options.test_picture) return 0;
    bool busy = false;
    std::string error;
    if (lock.take(options.directory, busy, error)) return 0;
    if (busy) {
        std::fprintf(err,
                     "korvax: another korvax is writing into %s (--dir-writes); wait for it to end, or run without "
                     "--dir-writes, which lets any number of runs share the folder\n",
                     options.directory.c_str());
        return status_folder_busy;
    }
    std::fprintf(err, "korvax: cannot use %s: %s\n", options.directory.c_str(), error.c_str());
    return status_no_user_folder;
}

int settle_dos_folder(HostOptions& options, std::FILE* err) {
    // A folder already named is kept as given, without looking for data files in it.
    if (!options.directory.empty()) return 0;
    if (options.test_picture) {                   // the test card reads and writes no file
        options.directory = std::string(1, '.');  // assigning "." draws a false -Wrestrict from GCC 12 at -O3
        return 0;
    }
    const DosFolder folder = choose_dos_folder(this_process_places());
    for (const std::string& note : folder.notes) std::fprintf(err, "korvax: %s\n", note.c_str());
    if (folder.path.empty()) {
        std::fprintf(err, "korvax: %s\n", folder.error.c_str());
        return folder.status;
    }
    options.directory = folder.path.string();
    return 0;
}

}  // namespace host
