#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "driver/entry.h"
#include "host/data_folder.h"
#include "host/headless.h"
#include "host/options.h"
#include "host/run_inputs.h"
#include "host/run_stop.h"
#include "host/settings_file.h"
#include "host/window.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const host::ParseResult parsed = host::parse_options_and_settings(
        arguments, host::default_settings_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvax: %s\nTry 'korvax --help'.\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        common::OutputStream out(stdout, "standard output");
        out.write(host::help_text());
        return out.finish(stderr) ? 0 : host::status_output_failed;
    }
    if (parsed.options.print_config) {
        std::fputs(host::settings_text(parsed.options).c_str(), stdout);
        return 0;
    }
    host::HostOptions options = parsed.options;
    if (const int status = host::settle_dos_folder(options, stderr); status != 0) return status;
    if (const int status = host::prepare_replay(options, stderr); status != 0) return status;
    host::run_stop::catch_signals();
    const pc::Program program = korvax::korvax_main;
    if (!options.headless) return host::run_window(options, program, stdout, stderr);
    return host::run_headless(options, program, stdin, stdout, stderr);
}
