#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Where what the user captures in the window goes (F12's screenshots):
// $XDG_DATA_HOME/korvax/captures, ~/.local/share/korvax/captures by default;
// empty without a home to put it in.
std::filesystem::path captures_folder(const char* xdg_data_home, const char* home);

// A new file in the folder, korvax-NNNN.EXT, numbered on from the highest
// number there: made (empty) here, so that no file is ever written over,
// however many runs save at once. The folder is made when it is missing.
// Nothing, with the reason in `error`, when it cannot be made.
std::optional<std::filesystem::path> new_capture_file(const std::filesystem::path& folder, std::string_view extension,
                                                      std::string& error);

}  // namespace host
