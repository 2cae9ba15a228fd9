#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/output_writer.h"
#include "driver/entry.h"
#include "driver/test_picture.h"
#include "host/base/exit_status.h"
#include "host/base/seconds.h"
#include "web/page_host.h"
#include "web/page_imports.h"
#include "web/page_options.h"

namespace {
// The run the page asks for besides its address: a seek's timeline to replay and the moment to show it from (a
// seek's, or the address's #t=). Empty when all is well, otherwise what is wrong.
std::string take_start(web::PageOptions& options, const char* record, const char* start_at) {
    if (record != nullptr) {
        std::string error;
        options.host.replay = web::read_inputs(record, error);
        if (!error.empty()) return "the timeline to replay is not a run record: " + error;
    }
    if (start_at == nullptr || options.host.headless) return {};
    const auto seconds = host::parse_seconds(start_at);
    if (!seconds) {
        return "#t= needs the moment in seconds of emulated time, from 0 to " +
               std::string(host::max_option_seconds_text) + ", not '" + common::shown_text(start_at, 0) + "'";
    }
    options.host.start_at_seconds = *seconds;
    return {};
}
}  // namespace

// The page's entry: runs the program with the settings of the page's address
// (its query string) and tells the page the exit status, after what went
// wrong, if anything. `record`, when not null, is a seek's timeline, the
// inputs of the run before this one as a run record, replayed in place of
// the address's; `start_at`, when not null, the moment from which the run is
// shown (the address's #t=, a seek's), in seconds.
extern "C" EMSCRIPTEN_KEEPALIVE void korvax_web_run(const char* query, const char* record, const char* start_at) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    const auto ended = [&](int status) {
        std::fflush(report);
        if (size > 0) korvax_page_report(text, static_cast<int>(size));
        korvax_page_ended(status);
    };
    web::PageParse parsed = web::parse_page_query(query);
    if (parsed.error.empty()) parsed.error = take_start(parsed.options, record, start_at);
    if (!parsed.error.empty()) {
        std::fprintf(report, "korvax: %s\n", parsed.error.c_str());
        ended(host::status_bad_options);
    } else {
        for (const std::string& note : parsed.notes) korvax_page_note(note.data(), static_cast<int>(note.size()));
        const pc::Program program =
            parsed.options.host.test_picture ? pc::Program(korvax::run_test_picture) : korvax::korvax_main;
        web::run_page(parsed.options, program, report, ended);
    }
    std::fclose(report);
    std::free(text);
}
