#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "host/headless.h"
#include "pc/host_face.h"
#include "web/page_host.h"
#include "web/page_imports.h"
#include "web/page_options.h"

namespace {
// Where the page puts the data files it fetched: the DOS current directory.
constexpr const char* dos_directory = "/dos";

// The exit status of a run, with its messages (bad settings, a fault) in `report`.
int run_page(const web::PageOptions& page, std::FILE* report) {
    host::HostOptions options = page.host;
    options.directory = dos_directory;
    const bool headless = options.headless;
    web::PageHostLink link(headless, page.setup_answers);
    pc::Pc* running = nullptr;
    web::PageVirtualClock virtual_clock([&] {
        if (running != nullptr) link.show(running->last_frame());
    });
    pc::RealTimeClock real_clock([&](std::chrono::steady_clock::time_point deadline) {
        web::page_wait(deadline);
        if (running != nullptr) web::take_page_keys(*running);
    });
    pc::Pc pc(host::machine_settings(options), headless ? static_cast<pc::Clock&>(virtual_clock) : real_clock, link);
    running = &pc;
    for (const host::ScriptedKey& key : options.keys) pc.type_key_at(key.at_ps, key.key_word);
    std::vector<bool> shot_taken(page.shots_ps.size(), false);
    for (size_t i = 0; i < page.shots_ps.size(); ++i) {
        pc.at(page.shots_ps[i], [&, i] {
            shot_taken[i] = true;
            const pc::Frame& shown = pc.last_frame();
            const pc::Frame frame = shown.rgb.empty() ? pc.picture() : shown;
            korvax_page_shot(static_cast<int>(i), frame.rgb.data(), frame.width, frame.height);
        });
    }

    const int status = host::run_program(pc, host::program_to_run(options, korvax::korvax_main), report);
    // The screen stays as the program left it, as the PC's did.
    const pc::Frame last = pc.picture();
    for (size_t i = 0; i < shot_taken.size(); ++i) {
        if (!shot_taken[i]) korvax_page_shot(static_cast<int>(i), last.rgb.data(), last.width, last.height);
    }
    link.draw(last);
    pc.finish_audio();
    link.finish();
    return status;
}
}  // namespace

// The page's entry: runs the program with the settings of the page's address
// (its query string) and returns the exit status; what went wrong, if
// anything, is in the page's report.
extern "C" EMSCRIPTEN_KEEPALIVE int korvax_web_run(const char* query) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    const web::PageParse parsed = web::parse_page_query(query);
    int status = 2;
    if (!parsed.error.empty()) {
        std::fprintf(report, "korvax: %s\n", parsed.error.c_str());
    } else {
        status = run_page(parsed.options, report);
    }
    std::fclose(report);
    if (size > 0) korvax_page_report(text, static_cast<int>(size));
    std::free(text);
    return status;
}
