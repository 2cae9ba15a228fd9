#pragma once

#include <string>
#include <vector>

namespace host {

// The statuses korvax ends with besides the program's own, as the README's
// table lists them; sysexits' where one fits.
constexpr int status_no_data = 1;          // no data files: as the program's own loading failures
constexpr int status_bad_options = 2;      // bad options or a bad line in the settings file
constexpr int status_time_limit = 3;       // a headless run reached its time limit
constexpr int status_no_display = 69;      // no window can be opened: EX_UNAVAILABLE
constexpr int status_machine_fault = 70;   // the emulated PC stopped on a fault: EX_SOFTWARE
constexpr int status_no_user_folder = 73;  // the per-user folder cannot be made or written: EX_CANTCREAT
// An output the options asked for (a file, or the console's text on standard
// output) could not be written completely: EX_IOERR, whatever the run's own status was.
constexpr int status_output_failed = 74;
// With --dir-writes, another run writes into the DOS folder already: EX_TEMPFAIL.
constexpr int status_folder_busy = 75;
// A run ended by a signal (SIGINT, SIGTERM) ends with 128 + its number.
constexpr int status_signal_base = 128;

// What one or more of the statuses mean, as --help says it.
struct ExitStatusMeaning {
    std::vector<int> statuses;
    std::string help;  // the statuses named in it: "2 for bad options or settings"
};

// Every status korvax ends with, the program's own first, in the order --help
// says them; the README and the man page are held to it.
const std::vector<ExitStatusMeaning>& exit_statuses();

// "Exit status: the program's own (...), 1 when ..., 130 and 143 after SIGINT and SIGTERM."
std::string exit_statuses_help();

}  // namespace host
