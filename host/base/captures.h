#pragma once

#include <filesystem>
#include <string>

namespace host {

// The folder the window's captures go to: $XDG_DATA_HOME/korvax/captures
// (~/.local/share/korvax/captures by default); empty without a home to put it in.
std::filesystem::path captures_folder();

// A new, empty file "korvax-NNNN.EXT" in the folder (made when missing),
// numbered one past the highest such name there, so that no capture is ever
// written over another. Empty with the reason when it cannot be made.
std::filesystem::path new_capture_file(const std::filesystem::path& folder, const std::string& extension,
                                       std::string& error);

}  // namespace host
