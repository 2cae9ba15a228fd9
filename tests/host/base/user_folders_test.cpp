/*
 * Checks where korvax keeps its settings and its data, from a table of environments. Each row is
 * turned into a stand-alone environment, so neither the variables nor the password entry of the
 * user running the tests has a say.
 */
#include "host/base/user_folders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

// A null pointer is a variable that is not set and an empty string one that is set to nothing; the
// table holds both.
struct Case {
    host::UserFolder which;
    const char* xdg;  // $XDG_CONFIG_HOME or $XDG_DATA_HOME, as `which` reads; nullptr when unset
    const char* home;
    const char* password_home;
    const char* expected;
};

// Only the variable that belongs to the folder asked for gets an answer. Code that read the other
// one would find it unset and miss the expected path. The row is captured by value, so the
// functions do not depend on the caller's copy.
host::UserEnvironment environment_of(const Case& c) {
    const std::string xdg_name = c.which == host::UserFolder::settings ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    return {[c, xdg_name](const char* name) -> const char* {
                if (name == xdg_name) return c.xdg;
                if (std::string(name) == "HOME") return c.home;
                return nullptr;
            },
            [c] { return std::string(c.password_home); }};
}

// A relative or empty XDG path is passed over, as is an empty HOME: data with HOME empty and /pw/u
// behind it gives /pw/u/.local/share/korvax. With no home at all the result is an empty path.
TEST(UserFolders, TheXdgRulesWithThePasswordDatabaseBehindHome) {
    using enum host::UserFolder;
    const Case cases[] = {
        {settings, "/cfg", "/home/u", "/pw/u", "/cfg/korvax"},
        {settings, "relative", "/home/u", "/pw/u", "/home/u/.config/korvax"},
        {settings, nullptr, "/home/u", "/pw/u", "/home/u/.config/korvax"},
        {settings, nullptr, nullptr, "/pw/u", "/pw/u/.config/korvax"},
        {settings, nullptr, nullptr, "", ""},
        {data, "/xdg/data", "/home/u", "/pw/u", "/xdg/data/korvax"},
        {data, "relative/data", "/home/u", "/pw/u", "/home/u/.local/share/korvax"},
        {data, "", "/home/u", "/pw/u", "/home/u/.local/share/korvax"},
        {data, nullptr, "/home/u", "/pw/u", "/home/u/.local/share/korvax"},
        {data, nullptr, "", "/pw/u", "/pw/u/.local/share/korvax"},
        {data, "relative", nullptr, "/pw/u", "/pw/u/.local/share/korvax"},
        {data, nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::user_folder(c.which, environment_of(c)), fs::path(c.expected))
            << (c.which == settings ? "settings" : "data") << " xdg=" << (c.xdg ? c.xdg : "(unset)")
            << " home=" << (c.home ? c.home : "(unset)") << " password home=" << c.password_home;
    }
}

}  // namespace
