/*
 * Holds an exclusive advisory lock on a folder for as long as its descriptor stays open.
 */
#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::take(const std::filesystem::path& folder, bool& busy, std::string& error) {
    busy = false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere counts as busy; other failures leave just the error text.
        busy = errno == EWOULDBLOCK;
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The earlier lock goes only now, so a failed take keeps it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return true;
}

}  // namespace common
