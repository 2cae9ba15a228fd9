#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/frame.h"

namespace host {

// The numbered PNGs of --frames: DIR/frame-NNNNNN.png for every frame. A
// frame whose pixels are those of the one before is the same file again: a
// hard link to it where the file system allows, else a copy of its bytes.
// Each is put in place as every output is (common/output_writer.h): a file
// left by an earlier run is replaced, never written through.
class FrameFiles {
public:
    explicit FrameFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // The folder made when it is not there, as a file output is made: in a
    // folder that is there, never its folders above. False with a reason.
    bool make_folder(std::string& error);
    // False with a reason when the frame could not be saved.
    bool save(const pc::Frame& frame, std::string& error);

    static std::string file_name(uint64_t frame_number);

private:
    bool write_file(const std::filesystem::path& path, std::string& error) const;
    bool link_last(const std::filesystem::path& path) const;

    std::filesystem::path dir_;
    bool have_last_ = false;
    uint64_t last_revision_ = 0;
    std::filesystem::path last_path_;
    std::vector<uint8_t> last_png_;  // the bytes of last_path_
};

}  // namespace host
