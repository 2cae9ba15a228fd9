/*
 * Takes the command line to an exit status. Options are parsed, requests that only print or write
 * settings are answered at once, and otherwise the folder, the replay and the lock are settled
 * before the program runs in a window or headless. Each of those three steps ends the process when
 * it returns a nonzero status, so a run starts only after all of them succeeded.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "common/output_file.h"
#include "common/version.h"
#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/data_folder.h"
#include "host/base/options.h"
#include "host/base/run_inputs.h"
#include "host/base/run_stop.h"
#include "host/base/settings_file.h"
#include "host/base/terminal_copy.h"
#include "host/headless/headless.h"
#include "host/window/window.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::filesystem::path settings_file = host::default_settings_file();
    const host::ParseResult parsed = host::parse_options_and_settings(arguments, settings_file);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvax: %s\nTry 'korvax --help'.\n", parsed.error.c_str());
        return host::status_bad_options;
    }
    // The status is 0 only when finish() reports success, so text that did not reach standard
    // output shows in the exit status.
    const auto say = [](const std::string& text) {
        common::OutputStream out(stdout, "standard output");
        out.write(text);
        return out.finish(stderr) ? 0 : host::status_output_failed;
    };
    if (parsed.options.help) return say(host::help_text());
    if (parsed.options.version) return common::print_version("korvax");
    if (parsed.options.write_config) {
        const std::filesystem::path& read = parsed.options.config_file;
        return host::write_default_settings(parsed.options.write_config_file, read.empty() ? settings_file : read,
                                            stderr);
    }
    if (parsed.options.print_config) {
        return say(host::settings_text(
            parsed.options, parsed.options.print_all ? host::SettingsLines::every : host::SettingsLines::with_values));
    }
    for (const std::string& note : host::mode_notes(parsed.options, arguments)) {
        std::fprintf(stderr, "korvax: %s\n", note.c_str());
    }
    host::HostOptions options = parsed.options;
    if (const int status = host::settle_dos_folder(options, stderr); status != 0) return status;
    if (const int status = host::prepare_replay(options, stderr); status != 0) return status;
    // Declared here and not inside the if, so that it lives until main returns, past the end of
    // the run.
    common::FolderLock writing;
    if (const int status = host::lock_written_folder(options, writing, stderr); status != 0) return status;
    host::run_stop::catch_signals();
    const pc::Program program = options.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
    // Both kinds of run write to the streams this object hands out, so it has to outlive them.
    const host::TerminalCopy terminal(stdout, stderr);
    if (!options.headless) return host::run_window(options, program, terminal.out(), terminal.err());
    return host::run_headless(options, program, stdin, terminal.out(), terminal.err());
}
