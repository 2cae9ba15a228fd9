/*
 * Keeps the exit statuses and their meanings in one table and words the status line of the help
 * from it. meaning builds a row's text from its numbers, so that the two cannot disagree, and
 * exit_statuses_help joins the rows in table order.
 */
#include "host/base/exit_status.h"

#include <csignal>

namespace host {

namespace {
// "74 when ...", "130 and 143 after ...".
ExitStatusMeaning meaning(std::vector<int> statuses, const std::string& what) {
    std::string help;
    // For {130, 143} and "after SIGINT and SIGTERM" the text grows from "130" to "130 and 143",
    // then takes the rest.
    for (size_t i = 0; i < statuses.size(); ++i) help += (i == 0 ? "" : " and ") + std::to_string(statuses[i]);
    return {std::move(statuses), help + " " + what};
}
}  // namespace

const std::vector<ExitStatusMeaning>& exit_statuses() {
    // Built on the first call and kept, so the returned reference stays valid. The first row is
    // written out by hand because its text does not start with its numbers.
    static const std::vector<ExitStatusMeaning> table{
        {{0, 1}, "the program's own (0 after the normal end, 1 after a setup, sound or loading failure)"},
        meaning({status_no_data}, "when no data files are found"),
        meaning({status_bad_options}, "for bad options or settings, or a run record that cannot be replayed"),
        meaning({status_time_limit}, "when a headless run reaches its time limit"),
        meaning({status_no_display}, "when no window can be opened"),
        meaning({status_machine_fault}, "when the emulated PC stops on a fault"),
        meaning({status_no_user_folder},
                "when the per-user folder cannot be made or written, or --write-config finds a file there already"),
        meaning({status_output_failed},
                "when an output asked for (--wav, --screenshot, --frames, --frame-log, --video, --record, the "
                "console's text on standard output) could not be written completely, or a second SIGINT or SIGTERM "
                "cut outputs short as they were finished"),
        meaning({status_folder_busy}, "when --dir-writes finds another run writing into the folder"),
        meaning({status_signal_base + SIGINT, status_signal_base + SIGTERM}, "after SIGINT and SIGTERM"),
    };
    return table;
}

std::string exit_statuses_help() {
    std::string text = "Exit status: ";
    // The first row is known by its address, which works because both calls return the same table.
    for (const ExitStatusMeaning& m : exit_statuses()) text += (&m == &exit_statuses().front() ? "" : ", ") + m.help;
    return text + ".";
}

}  // namespace host
