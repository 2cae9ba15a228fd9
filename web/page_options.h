#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_record.h"
#include "host/base/options.h"

namespace web {

// What the page's address asks of the run.
struct PageOptions {
    host::HostOptions host;
    std::string setup_answers;      // typed into the dialog before anything else; empty: none
    std::vector<int64_t> shots_ps;  // headless: the frames on screen at these emulated times are kept
};

struct PageParse {
    PageOptions options;
    std::string error;  // empty when the address was good
    // Settings given that this run leaves out, a line each (a headless run's in a run in real time).
    std::vector<std::string> notes;
};

// The query of the page's address, "?headless&keys=5:esc&setup=sb16": each
// name is a long option of korvax's that makes sense in a page (a flag takes
// no value), and `setup=CARD[,RATE]`, `shot=SECONDS[,SECONDS...]` and
// `inputs=RECORD` (a run record's text) are the page's own. Values are
// percent-encoded, '+' standing for a space. Each setting is given once, but
// for those whose values add up (keys, shot). A name or value a message
// quotes is shown whole, its odd bytes escaped.
PageParse parse_page_query(std::string_view query);

// A run record given as text (a link's inputs=, a seek's timeline); null with `error` saying its line and what is
// wrong with it.
std::shared_ptr<const common::RunRecord> read_inputs(const std::string& text, std::string& error);

// The long options of korvax's that the address takes, without their "--".
std::span<const std::string_view> page_settings();

}  // namespace web
