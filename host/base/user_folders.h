#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace host {

// The per-user folders korvax keeps: its settings, and its data (the DOS
// folder of a run with installed data, with the window's captures in it).
enum class UserFolder { settings, data };

// Where a user's folders are found: the environment's variables (nullptr when
// unset) and the password database's home of the user running korvax.
struct UserEnvironment {
    std::function<const char*(const char*)> variable;
    std::function<std::string()> password_home;
};

// This process's environment and user.
UserEnvironment this_process_environment();

// $XDG_CONFIG_HOME/korvax for the settings and $XDG_DATA_HOME/korvax for the
// data, when the variable is an absolute path (a relative one is ignored, as
// the XDG base directory rules ask); else HOME/.config/korvax or
// HOME/.local/share/korvax, HOME being $HOME or, when that is unset or empty,
// the password database's home. Empty without any home.
std::filesystem::path user_folder(UserFolder which, const UserEnvironment& environment = this_process_environment());

}  // namespace host
