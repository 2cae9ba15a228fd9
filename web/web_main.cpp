#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/exit_status.h"
#include "web/page_host.h"
#include "web/page_imports.h"
#include "web/page_options.h"

// The page's entry: runs the program with the settings of the page's address
// (its query string) and returns the exit status; what went wrong, if
// anything, is in the page's report.
extern "C" EMSCRIPTEN_KEEPALIVE int korvax_web_run(const char* query) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    const web::PageParse parsed = web::parse_page_query(query);
    int status = host::status_bad_options;
    if (!parsed.error.empty()) {
        std::fprintf(report, "korvax: %s\n", parsed.error.c_str());
    } else {
        const pc::Program program =
            parsed.options.host.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
        status = web::run_page(parsed.options, program, report);
    }
    std::fclose(report);
    if (size > 0) korvax_page_report(text, static_cast<int>(size));
    std::free(text);
    return status;
}
