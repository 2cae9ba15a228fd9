#include <emscripten.h>

#include <cstdio>
#include <string>

#include "host/headless.h"
#include "host/test_picture.h"
#include "pc/chips/keyboard.h"
#include "pc/core/audio_bus.h"
#include "pc/core/fault.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"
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
    pc::Machine* running = nullptr;
    web::PageVirtualClock virtual_clock([&] {
        if (running != nullptr) link.show(running->vga().last_frame());
    });
    pc::RealTimeClock real_clock([&](std::chrono::steady_clock::time_point deadline) {
        web::page_wait(deadline);
        if (running != nullptr) web::take_page_keys(*running);
    });
    pc::Machine machine(host::machine_settings(options), headless ? static_cast<pc::Clock&>(virtual_clock) : real_clock,
                        link);
    running = &machine;
    for (const host::ScriptedKey& key : options.keys) machine.keyboard().type_at(key.at_ps, key.key_word);
    std::vector<bool> shot_taken(page.shots_ps.size(), false);
    for (size_t i = 0; i < page.shots_ps.size(); ++i) {
        machine.at(page.shots_ps[i], [&, i] {
            shot_taken[i] = true;
            const pc::Frame& shown = machine.vga().last_frame();
            const pc::Frame frame = shown.rgb.empty() ? machine.vga().picture() : shown;
            korvax_page_shot(static_cast<int>(i), frame.rgb.data(), frame.width, frame.height);
        });
    }

    int status = 0;
    if (options.test_picture) {
        try {
            status = host::run_test_picture(machine);
        } catch (const pc::RunAborted& aborted) {
            std::fprintf(report, "korvax: %s; stopped.\n", aborted.what());
            status = 3;
        }
    } else {
        status = host::run_program(machine, report);
    }
    // The screen stays as the program left it, as the PC's did.
    const pc::Frame last = machine.vga().picture();
    for (size_t i = 0; i < shot_taken.size(); ++i) {
        if (!shot_taken[i]) korvax_page_shot(static_cast<int>(i), last.rgb.data(), last.width, last.height);
    }
    link.draw(last);
    machine.audio().finish(machine.now_ps());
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
