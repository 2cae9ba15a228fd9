#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/options.h"

namespace host {

// korvax.conf in the per-user settings folder; empty without a home.
std::filesystem::path default_settings_file();

// One `name = value` line of a settings file.
struct Setting {
    int line = 0;
    std::string name;   // a long option's name without its dashes
    std::string value;  // to the end of the line, blanks around it taken off
};

// The settings of a file's text, or nothing with "FILE:LINE: what is wrong"
// in `error`. Blank lines and lines whose first character that is not a
// blank is '#' say nothing; every other line is `name = value`, the name a
// long option's that a settings file may set, the value one it takes (yes or
// no for a flag).
std::optional<std::vector<Setting>> read_settings(const std::string& text, const std::string& file_name,
                                                  std::string& error);

// What korvax runs with: the settings file (--config's, or the default one
// when it exists), then the command line over it. A value given on the
// command line replaces the file's; for --keys and --screenshot, whose
// values add up, the command line's replace all of the file's.
ParseResult parse_options_and_settings(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& default_file);

// Which settings settings_text writes.
enum class SettingsLines {
    with_values,  // --print-config: those with a value
    every,        // --print-config --all: those without one too, as "# name = FORM"
    described,    // --write-config: every one, each after its help as comment lines, under its group's
};

// The settings as the lines of a settings file, one per setting (one per
// entry of --keys and --screenshot), their values quoted where they must be
// to read back the same.
std::string settings_text(const HostOptions& options, SettingsLines lines = SettingsLines::with_values);

// --write-config: a settings file of the defaults, described, into `file`, or
// into `default_file` when `file` is empty (its folder made when missing),
// never over a file that is there; said on `err`. The status korvax ends
// with: 0, status_no_user_folder when a file is there already (or there is no
// default file without a home), status_output_failed when it cannot be written.
int write_default_settings(const std::filesystem::path& file, const std::filesystem::path& default_file,
                           std::FILE* err);

}  // namespace host
