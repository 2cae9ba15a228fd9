/*
 * Finds the captures folder and reserves the next free numbered file in it. The folder is scanned
 * for the highest number of one extension, and numbers are then tried upwards from there until a
 * file can be created.
 */
#include "host/base/captures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/base/user_folders.h"

namespace host {

namespace fs = std::filesystem;

namespace {
constexpr const char* stem = "korvax-";

// NNNN of "korvax-NNNN.EXT", or 0 for any other name.
unsigned long number_of(const fs::path& file, const std::string& extension) {
    const std::string name = file.filename().string();
    if (!name.starts_with(stem) || !name.ends_with(extension)) return 0;
    const std::string digits = name.substr(std::strlen(stem), name.size() - std::strlen(stem) - extension.size());
    // Nine digits at most keep stoul and the later highest + 1 within range even where unsigned
    // long has 32 bits.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return std::stoul(digits);
}

fs::path numbered(const fs::path& folder, unsigned long number, const std::string& extension) {
    char name[32];
    // Four digits are the least, not the most: 12 gives "korvax-0012" and 12345 gives
    // "korvax-12345".
    std::snprintf(name, sizeof name, "%s%04lu", stem, number);
    return folder / (name + extension);
}
}  // namespace

fs::path captures_folder() {
    const fs::path data = user_folder(UserFolder::data);
    // An empty path is returned as it is; joined, it would become "captures" in the working
    // directory.
    return data.empty() ? data : data / "captures";
}

fs::path new_capture_file(const fs::path& folder, const std::string& extension, std::string& error) {
    if (folder.empty()) {
        error = "there is no home folder to keep captures in";
        return {};
    }
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) {
        error = "cannot make the folder " + folder.string() + ": " + failed.message();
        return {};
    }
    unsigned long highest = 0;
    // A scan that fails partway is no error: the numbers it missed are found taken below.
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed)) {
        highest = std::max(highest, number_of(entry->path(), extension));
    }
    // Another korvax may take a number meanwhile: the file is made only where none is.
    for (unsigned long number = highest + 1;; ++number) {
        const fs::path file = numbered(folder, number, extension);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays behind to hold its number until the caller writes to it.
            return file;
        }
        // Only a taken number is worth another try; other failures end the search, which might
        // otherwise go on without end.
        if (errno != EEXIST) {
            error = "cannot write into " + folder.string() + ": " + std::strerror(errno);
            return {};
        }
    }
}

}  // namespace host
