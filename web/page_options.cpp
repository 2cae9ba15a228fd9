/*
 * Turns the query string of the page's address into the options of a run. parse_page_query splits
 * the query at each '&', decodes names and values, and sorts the settings: those with a row in the
 * option table are gathered as command-line arguments, while setup, inputs and shot are held or
 * parsed here. host::parse_options then reads the gathered arguments in one go, and only after it
 * is it known whether the run is headless and which sound cards it has. What depends on either
 * therefore comes last. The first thing wrong fills `error` and ends the parse, so the options
 * count only when `error` is empty.
 */
#include "web/page_options.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

#include "common/output_writer.h"
#include "host/base/seconds.h"
#include "host/base/setup_answers.h"
#include "pc/core/clock.h"

namespace web {

namespace {
// The page's own settings: `shot` is a headless run's, and its values add up, as --screenshot's do;
// `inputs` a run record, the inputs a link to a moment replays (a run in real time's).
constexpr std::string_view shot_name = "shot";
constexpr std::string_view inputs_name = "inputs";

// korvax's row for a setting of the page's, or null.
const host::OptionRow* option_row(std::string_view name) {
    for (const host::OptionRow& row : host::option_table()) {
        // A row not marked in_page is passed over, so its option gets null just as an unknown name
        // does.
        if (row.in_page && row.name == "--" + std::string(name)) return &row;
    }
    return nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Works on one name or value at a time, after the query is split, so an escaped '&' or '=' is
// plain text here. Nothing is returned for a '%' without two hex digits after it.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" is refused, while "%2B" gives 2 * 16 + 11
            // = 43, a real '+' that is not turned into a space.
            const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Whether values given again add up (--keys, shot), rather than being given twice.
bool adds_up(std::string_view name, const host::OptionRow* row) {
    return name == shot_name || (row != nullptr && row->show_each != nullptr);
}

bool headless_only(std::string_view name, const host::OptionRow* row) {
    return name == shot_name || (row != nullptr && row->mode == host::OptionRow::Mode::headless);
}

// One item that is not a time refuses the whole list. Times keep the order given, and duplicates
// stay.
std::optional<std::vector<int64_t>> parse_shots(std::string_view text) {
    std::vector<int64_t> shots;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Without a further comma the count is huge and substr stops at the end of the text, which
        // gives the last item.
        const std::string item(text.substr(start, comma - start));
        const auto seconds = host::parse_seconds(item);
        if (!seconds) return std::nullopt;
        shots.push_back(host::seconds_to_ps(*seconds));
        if (comma == std::string_view::npos) return shots;
        start = comma + 1;
    }
}
}  // namespace

std::shared_ptr<const common::RunRecord> read_inputs(const std::string& text, std::string& error) {
    std::istringstream in(text);
    auto record = common::read_run_record(in, error);
    if (!record) return nullptr;
    return std::make_shared<const common::RunRecord>(std::move(*record));
}

std::span<const std::string_view> page_settings() {
    // Built once, at the first call. The views point into the names of the table's rows and skip
    // their first two characters, the "--".
    static const std::vector<std::string_view> settings = [] {
        std::vector<std::string_view> names;
        for (const host::OptionRow& row : host::option_table()) {
            if (row.in_page) names.push_back(std::string_view(row.name).substr(2));
        }
        return names;
    }();
    return settings;
}

PageParse parse_page_query(std::string_view query) {
    PageParse result;
    if (query.starts_with('?')) query.remove_prefix(1);
    std::vector<std::string> arguments;
    std::optional<std::string> setup;
    std::shared_ptr<const common::RunRecord> inputs;
    std::vector<std::string> given;
    std::vector<std::string> left_out;
    size_t start = 0;
    // After the last item `start` is one past the size, which ends the loop: "a&b" has items at 0
    // and 2, then `start` is 4. An empty query never enters.
    while (start <= query.size() && !query.empty()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        // Only the first '=' divides, and before decoding, so a value may hold more of them.
        // Without one the whole item is the name and the value is empty.
        const size_t eq = item.find('=');
        const auto name = decode(item.substr(0, eq));
        const auto value = decode(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
        if (!name || !value) {
            result.error = "the address has a bad %-escape in '" + common::shown_text(item, 0) + "'";
            return result;
        }
        const host::OptionRow* const row = option_row(*name);
        const bool known = row != nullptr || *name == "setup" || *name == shot_name || *name == inputs_name;
        // Names are compared decoded, so a setting spelled with escapes still counts as the same
        // one.
        if (known && !adds_up(*name, row) && std::find(given.begin(), given.end(), *name) != given.end()) {
            result.error = *name + " is given twice in the address; the page takes it once";
            return result;
        }
        given.push_back(*name);
        // Noted now but judged after the loop, as `headless` may come later in the address. Each
        // name is kept once, so "shot=1&shot=2" makes one note.
        if (headless_only(*name, row) && std::find(left_out.begin(), left_out.end(), *name) == left_out.end()) {
            left_out.push_back(*name);
        }
        if (row != nullptr) {
            const bool flag = row->is_flag();
            // A flag that once took yes or no takes it here too.
            if (flag && row->yes_no_after && !value->empty()) {
                // Name and value go as one argument here. This has to come before the next check,
                // which would refuse any value on a flag.
                arguments.push_back(row->name + "=" + *value);
                continue;
            }
            if (flag && eq != std::string_view::npos && !value->empty()) {
                result.error = *name + " takes no value";
                return result;
            }
            arguments.push_back(row->name);
            // The value is an argument of its own, even when empty, so spaces or '=' in it cannot
            // split it.
            if (!flag) arguments.push_back(*value);
        } else if (*name == "setup") {
            setup = *value;
        } else if (*name == inputs_name) {
            std::string error;
            inputs = read_inputs(*value, error);
            if (!error.empty()) {
                result.error = "inputs= is not a run record this page can read: " + error;
                return result;
            }
        } else if (*name == shot_name) {
            auto shots = parse_shots(*value);
            if (!shots) {
                result.error = std::string("shot needs SECONDS[,SECONDS...] of emulated time, each from 0 to ") +
                               host::max_option_seconds_text + ", not '" + common::shown_text(*value, 0) + "'";
                return result;
            }
            result.options.shots_ps.insert(result.options.shots_ps.end(), shots->begin(), shots->end());
        } else {
            result.error = "the page has no setting '" + common::shown_text(*name, 0) + "'";
            return result;
        }
    }
    host::ParseResult parsed = host::parse_options(arguments);
    if (!parsed.error.empty()) {
        result.error = parsed.error;
        return result;
    }
    result.options.host = std::move(parsed.options);
    // Set after the parsed options are moved in, since that move replaces the whole host struct
    // and would wipe it.
    result.options.host.replay = std::move(inputs);
    if (!result.options.host.headless) {
        // Only a note is made: the values themselves stay in the options.
        for (const std::string& name : left_out) {
            result.notes.push_back(name + "= is for headless runs (with ?headless): this run in real time leaves it out");
        }
    } else if (result.options.host.replay != nullptr) {
        result.options.host.replay = nullptr;
        result.notes.push_back("inputs= is for runs in real time: this headless run leaves it out");
    }
    if (setup) {
        // Needs the sound cards the other settings chose, so setup= may stand anywhere in the
        // address. A failure leaves its reason in `error`.
        const auto answers = host::setup_answers(*setup, result.options.host.sound_cards, result.error);
        if (!answers) return result;
        result.options.setup_answers = *answers;
    }
    return result;
}

}  // namespace web
