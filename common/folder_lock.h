#pragma once

#include <filesystem>
#include <string>

namespace common {

// A lock on a folder that one process at a time may hold, for as long as
// this object lives: a lock of the system's on the folder itself (flock),
// given back when the process ends however it ends, and never a file left
// behind in the folder.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another process holds it (`busy`), or with the reason when the folder cannot be opened.
    bool take(const std::filesystem::path& folder, bool& busy, std::string& error);

private:
    int fd_ = -1;
};

}  // namespace common
