/*
 * Puts bytes into files and stdio streams so that a failure reaches the caller with its reason.
 * write_whole_file does its work in one call on a descriptor. OutputStream spreads it out: write
 * and flush only record the first error, and finish flushes, reports that error and returns the
 * verdict.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

bool write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
    bool made = true;
    // O_EXCL makes creation and the check for an existing file one step, so `made` is true only
    // for a file this call created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t put = 0;
    int failure = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; treating it as a full device also keeps the loop
            // from running forever.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        put += static_cast<size_t>(n);
    }
    // Close can report a delayed write error, but an earlier failure keeps its own reason.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return true;
    error = std::strerror(failure);
    if (made) ::unlink(path.c_str());
    return false;
}

void OutputStream::note_failure() {
    // Falls back to EIO because 0 means no error here; callers clear errno first so that a stale
    // value is not taken.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void OutputStream::write(std::string_view text) {
    if (text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) note_failure();
}

void OutputStream::flush() {
    errno = 0;
    if (std::fflush(file_) != 0) note_failure();
}

bool OutputStream::finish(std::FILE* err) {
    flush();
    if (std::ferror(file_) != 0) note_failure();
    if (error_ == 0) return true;
    if (!said_) std::fprintf(err, "korvax: could not write to %s: %s\n", name_.c_str(), std::strerror(error_));
    said_ = true;
    return false;
}

}  // namespace common
