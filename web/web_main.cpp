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
// (its query string) and tells the page the exit status, after what went
// wrong, if anything. `answers`, when not null, is what a run before this one
// read at its console: typed again in place of the setup's, so that a run
// started again meets the dialog as the first did.
extern "C" EMSCRIPTEN_KEEPALIVE void korvax_web_run(const char* query, const char* answers) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    const auto ended = [&](int status) {
        std::fflush(report);
        if (size > 0) korvax_page_report(text, static_cast<int>(size));
        korvax_page_ended(status);
    };
    web::PageParse parsed = web::parse_page_query(query);
    if (!parsed.error.empty()) {
        std::fprintf(report, "korvax: %s\n", parsed.error.c_str());
        ended(host::status_bad_options);
    } else {
        for (const std::string& note : parsed.notes) korvax_page_note(note.data(), static_cast<int>(note.size()));
        if (answers != nullptr) parsed.options.setup_answers = answers;
        const pc::Program program =
            parsed.options.host.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
        web::run_page(parsed.options, program, report, ended);
    }
    std::fclose(report);
    std::free(text);
}
