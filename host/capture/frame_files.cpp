#include "host/capture/frame_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "common/output_writer.h"
#include "host/capture/png_file.h"

namespace host {

std::string FrameFiles::file_name(uint64_t frame_number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", frame_number);
    return name;
}

bool FrameFiles::write_file(const std::filesystem::path& path, std::string& error) const {
    common::OutputWriter out;
    // Thousands of frames: none is waited for on its way to the disk.
    if (out.open(path, common::OutputWriter::Kind::whole, common::OutputWriter::Durability::unsynced) &&
        out.write(last_png_) && out.commit()) {
        return true;
    }
    error = out.error();
    return false;
}

// A frame the same as the last one saved is another name of its file, put in
// place as any output is: a link made beside it and renamed over it. False
// where the file system makes no links, or something other than a file is in
// the way; the frame is then written as a file of its own.
bool FrameFiles::link_last(const std::filesystem::path& path) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    const std::string partial = path.string() + ".partial";
    if (::link(last_path_.c_str(), partial.c_str()) != 0) return false;
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        ::unlink(partial.c_str());
        return false;
    }
    ::unlink(partial.c_str());  // left when both names were one file already
    return true;
}

bool FrameFiles::make_folder(std::string& error) {
    std::error_code failed;
    if (std::filesystem::is_directory(dir_, failed)) return true;
    std::filesystem::create_directory(dir_, failed);
    if (!failed) return true;
    const std::filesystem::path above = dir_.parent_path().empty() ? "." : dir_.parent_path();
    error = failed == std::errc::no_such_file_or_directory
                ? "the folder " + common::shown_text(above.string()) + " it would be made in is not there"
                : "cannot make the folder: " + failed.message();
    return false;
}

bool FrameFiles::save(const pc::Frame& frame, std::string& error) {
    const std::filesystem::path path = dir_ / file_name(frame.number);
    const bool repeat = have_last_ && frame.revision == last_revision_;
    if (repeat && link_last(path)) {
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
