#include <cstdio>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "common/output_file.h"
#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/data_folder.h"
#include "host/base/options.h"
#include "host/base/run_stop.h"
#include "host/base/settings_file.h"
#include "host/headless/headless.h"
#include "host/window/window.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const host::ParseResult parsed = host::parse_options_and_settings(arguments, host::default_settings_file());
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvax: %s\nTry 'korvax --help'.\n", parsed.error.c_str());
        return host::status_bad_options;
    }
    if (parsed.options.help) {
        common::OutputStream out(stdout, "standard output");
        out.write(host::help_text());
        return out.finish(stderr) ? 0 : host::status_output_failed;
    }
    if (parsed.options.print_config) {
        common::OutputStream out(stdout, "standard output");
        out.write(host::settings_text(parsed.options));
        return out.finish(stderr) ? 0 : host::status_output_failed;
    }
    host::HostOptions options = parsed.options;
    if (const int status = host::settle_dos_folder(options, stderr); status != 0) return status;
    common::FolderLock writing;
    if (const int status = host::lock_written_folder(options, writing, stderr); status != 0) return status;
    host::run_stop::catch_signals();
    const pc::Program program = options.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
    if (!options.headless) return host::run_window(options, program, stdout, stderr);
    return host::run_headless(options, program, stdin, stdout, stderr);
}
