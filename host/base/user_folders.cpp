/*
 * Works out where the settings or the data belong from lookups handed in as functions, so a caller
 * can supply an environment other than the process's own. The path is only put together here: no
 * folder is made or checked.
 */
#include "host/base/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace fs = std::filesystem;

UserEnvironment this_process_environment() {
    return {[](const char* name) -> const char* { return std::getenv(name); },
            []() -> std::string {
                const passwd* user = ::getpwuid(::getuid());
                // A user without an entry gives an empty string, which user_folder takes as no
                // home.
                return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
            }};
}

fs::path user_folder(UserFolder which, const UserEnvironment& environment) {
    const bool settings = which == UserFolder::settings;
    const char* xdg = environment.variable(settings ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "korvax";
    const char* home_variable = environment.variable("HOME");
    const fs::path home = home_variable != nullptr && home_variable[0] != '\0' ? fs::path(home_variable)
                                                                               : fs::path(environment.password_home());
    // Joining ".config" to an empty path would give a folder relative to the current one.
    if (home.empty()) return {};
    return (settings ? home / ".config" : home / ".local" / "share") / "korvax";
}

}  // namespace host
