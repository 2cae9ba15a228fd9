#pragma once

#include <string>

#include "host/base/options.h"

namespace host {

// What the option table (options.cpp) gives its reader (command_line.cpp)
// besides the rows: the rules between options and the words of --help.

// The first rule between options that the options break, or empty.
std::string check_option_rules(const HostOptions& options);
// --setup answers for the cards as every other option has fitted them.
std::string settle_setup_answers(HostOptions& options);

std::string help_description();
// What --help says after a group's options, or empty.
std::string help_group_note(const std::string& group);
// The window's keys, the settings file and the exit statuses.
std::string help_footer();

}  // namespace host
