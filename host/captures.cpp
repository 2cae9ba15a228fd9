/*
 * Picks where captures are saved and claims a numbered name for a new one. new_capture_file looks
 * for the highest number already used with the same extension, then tries to create files from the
 * next number on until one succeeds, so the folder itself is the only state kept between calls.
 */
#include "host/captures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/data_folder.h"

namespace host {

namespace {
constexpr std::string_view prefix = "korvax-";

// NNNN of korvax-NNNN.EXT, or 0 for any other name.
unsigned long number_of(const std::string& name, std::string_view extension) {
    const std::string suffix = "." + std::string(extension);
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // The limit of nine digits keeps stoul within unsigned long. korvax-0012.png gives 12,
    // korvax-12a.png gives 0.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoul(digits);
}
}  // namespace

std::filesystem::path captures_folder(const char* xdg_data_home, const char* home) {
    const std::filesystem::path data = user_data_home(xdg_data_home, home);
    return data.empty() ? data : data / "korvax" / "captures";
}

std::optional<std::filesystem::path> new_capture_file(const std::filesystem::path& folder, std::string_view extension,
                                                      std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "cannot make " + folder.string() + ": " + made.message();
        return std::nullopt;
    }
    unsigned long highest = 0;
    // A folder that cannot be opened for listing gives an empty loop: counting then starts at 1
    // and relies on O_EXCL below to pass over taken names.
    std::error_code listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, listed)) {
        highest = std::max(highest, number_of(entry.path().filename().string(), extension));
    }
    for (unsigned long n = highest + 1;; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04lu.%.*s", prefix.data(), n, static_cast<int>(extension.size()),
                      extension.data());
        const std::filesystem::path path = folder / name;
        // O_EXCL makes the call fail when the name exists, so of two runs trying 0008 at once one
        // gets it and the other goes on to 0009.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = "cannot write into " + folder.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
}

}  // namespace host
