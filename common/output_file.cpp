/*
 * Wraps a stdio stream so that callers need not check each write: the first error number is kept,
 * and finish reports it once.
 */
#include "common/output_file.h"

#include <cerrno>
#include <cstring>

namespace common {

void OutputStream::note_failure() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void OutputStream::write(std::string_view text) {
    if (text.empty()) return;
    // Cleared first, so that a failure which sets no errno is noted as EIO, not as an older error.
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
