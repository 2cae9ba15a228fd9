#include "host/capture/frame_files.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/capture/png_file.h"

namespace host {

std::string FrameFiles::file_name(uint64_t frame_number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", frame_number);
    return name;
}

bool FrameFiles::write_file(const std::filesystem::path& path, std::string& error) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(last_png_.data(), 1, last_png_.size(), file) == last_png_.size();
    const int write_errno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = std::strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}

bool FrameFiles::save(const pc::Frame& frame, std::string& error) {
    if (!dir_ready_) {
        std::error_code made;
        std::filesystem::create_directories(dir_, made);
        dir_ready_ = true;
    }
    const std::filesystem::path path = dir_ / file_name(frame.number);
    // A file left by an earlier run may be a link shared with another frame: it is replaced, not written through.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    const bool repeat = have_last_ && frame.revision == last_revision_;
    if (repeat && ::link(last_path_.c_str(), path.c_str()) == 0) {
        last_path_ = path;
        return true;
    }
    if (!repeat) {
        have_last_ = false;
        if (!encode_png_fast(frame, last_png_, error)) return false;
    }
    if (!write_file(path, error)) return false;
    have_last_ = true;
    last_revision_ = frame.revision;
    last_path_ = path;
    return true;
}

}  // namespace host
