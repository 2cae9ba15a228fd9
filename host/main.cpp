#include <cstdio>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "host/headless.h"
#include "host/options.h"
#include "host/window.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const host::ParseResult parsed = host::parse_options(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvax: %s\nTry 'korvax --help'.\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(host::help_text().c_str(), stdout);
        return 0;
    }
    const pc::Program program = korvax::korvax_main;
    if (!parsed.options.headless) return host::run_window(parsed.options, program, stdout, stderr);
    return host::run_headless(parsed.options, program, stdin, stdout, stderr);
}
