/*
 * Reads and writes the record of a run as lines of text: a magic word with a version, settings and
 * data files, then events in order of time. Reading passes each line through read_line and, for
 * events, read_event; both return an empty string for success or what is wrong, and the first
 * fault ends the reading with its line number. run_event_line spells events both for a whole
 * record and for RunRecordWriter, which hands over each line as it comes, so a run cut short
 * leaves the events so far.
 */
#include "common/run_record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace common {

namespace {

// Used for reading and writing alike, so a new kind needs its word here as well as a case in both
// switches.
constexpr std::pair<RunEvent::Kind, const char*> kind_names[] = {
    {RunEvent::Kind::key, "key"},   {RunEvent::Kind::console, "console"}, {RunEvent::Kind::clock, "clock"},
    {RunEvent::Kind::stop, "stop"}, {RunEvent::Kind::end, "end"},
};

// The whole text must be one number that fits: an empty text, "12x", "+5" and an overflow all give
// nothing.
std::optional<int64_t> parse_integer(const std::string& text, int base = 10) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// What is wrong with the line's event, or empty; `event` holds it when nothing is.
std::string read_event(const std::vector<std::string>& words, RunEvent& event) {
    // The caller must pass at least one word; read_line has dealt with blank lines by then.
    const auto at = parse_integer(words[0]);
    if (!at || *at < 0) return "'" + words[0] + "' is not a time in picoseconds";
    event.at_ps = *at;
    const auto kind = std::find_if(std::begin(kind_names), std::end(kind_names),
                                   [&](const auto& named) { return words.size() > 1 && words[1] == named.second; });
    if (kind == std::end(kind_names)) return "no event of that kind (key, console, clock, stop or end)";
    event.kind = kind->first;
    // Counts the time and the kind too, so a clock event has two values and the others one, which
    // is the wanted - 2 in the message.
    const size_t wanted = event.kind == RunEvent::Kind::clock ? 4 : 3;
    if (words.size() != wanted)
        return std::string("a ") + kind->second + " event needs " + std::to_string(wanted - 2) +
               (wanted == 3 ? " value" : " values");
    switch (event.kind) {
    case RunEvent::Kind::key: {
        // Read as hexadecimal without a 0x prefix; fewer than four digits pass, so 1f is 0x001F.
        const auto word = parse_integer(words[2], 16);
        if (!word || *word < 0 || *word > 0xFFFF)
            return "'" + words[2] + "' is not a key word (four hexadecimal digits)";
        event.value = *word;
        break;
    }
    case RunEvent::Kind::console: {
        const auto byte = parse_integer(words[2]);
        if (!byte || *byte < -1 || *byte > 255) return "'" + words[2] + "' is not a byte (0 to 255, or -1)";
        event.value = *byte;
        break;
    }
    case RunEvent::Kind::clock: {
        const auto target = parse_integer(words[2]);
        const auto to = parse_integer(words[3]);
        // At time 500, a target of 900 with the clock gone to 700 is accepted; a clock gone to 400
        // is refused.
        if (!target || !to || *target < event.at_ps || *to < event.at_ps) {
            return "a clock event needs the wait's target and where the clock went, neither before its time";
        }
        event.value = *target;
        event.to_ps = *to;
        break;
    }
    case RunEvent::Kind::stop:
    case RunEvent::Kind::end: {
        const auto status = parse_integer(words[2]);
        if (!status || *status < 0 || *status > 255) return "'" + words[2] + "' is not an exit status (0 to 255)";
        event.value = *status;
        break;
    }
    }
    return {};
}

// What is wrong with the line, or empty; what it says goes into `record`.
std::string read_line(const std::string& line, RunRecord& record, bool& ended) {
    const std::vector<std::string> words = words_of(line);
    if (words.empty() || words[0].starts_with('#')) return {};
    // Comes after the test for blank lines and comments, which may therefore still follow the end.
    if (ended) return "nothing may follow the run's end";
    if (words[0] == "setting" || words[0] == "data") {
        if (!record.events.empty()) return "settings and data files come before the events";
        if (words.size() < 3) return words[0] + " needs a name and a value";
        // A setting's value is the rest of the line: a date and time has a space in it.
        const size_t name_at = line.find(words[1], line.find(words[0]) + words[0].size());
        // Spaces within the value stay as they are; those at its end go, with the carriage return
        // of a line that ends in CR LF.
        std::string value = line.substr(line.find(words[2], name_at + words[1].size()));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        (words[0] == "setting" ? record.settings : record.data).emplace_back(words[1], value);
        return {};
    }
    RunEvent event;
    if (std::string error = read_event(words, event); !error.empty()) return error;
    // Equal times are allowed, and such events keep the order of their lines.
    if (!record.events.empty() && event.at_ps < record.events.back().at_ps) {
        return "its time is before the time of the event above it";
    }
    // Either kind closes the record, after which read_line refuses further settings and events.
    ended = event.kind == RunEvent::Kind::end || event.kind == RunEvent::Kind::stop;
    record.events.push_back(event);
    return {};
}

std::string hex128(XXH128_hash_t hash) {
    // Two halves of 16 digits, the high one first with its leading zeros, and the closing null.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

}  // namespace

std::optional<RunRecord> read_run_record(std::istream& in, std::string& error) {
    std::string line;
    if (!std::getline(in, line)) {
        error = "it is empty, not a run record";
        return std::nullopt;
    }
    const std::vector<std::string> first = words_of(line);
    if (first.size() != 2 || first[0] != run_record_magic) {
        error = "line 1: not a run record (it starts with '" + std::string(run_record_magic) + " VERSION')";
        return std::nullopt;
    }
    // Compared as text, so a version written with a leading zero is refused too.
    if (first[1] != std::to_string(run_record_version)) {
        error = "line 1: version " + first[1] + " of the run record, which this korvax cannot read (it reads version " +
                std::to_string(run_record_version) + ")";
        return std::nullopt;
    }
    RunRecord record;
    bool ended = false;
    // Starts at 2 because the first line has been read above, so messages name the line as an
    // editor counts it.
    for (int number = 2; std::getline(in, line); ++number) {
        if (std::string wrong = read_line(line, record, ended); !wrong.empty()) {
            error = "line " + std::to_string(number) + ": " + wrong;
            return std::nullopt;
        }
    }
    // No closing event is asked for, so the record of a run that was cut short can be read.
    return record;
}

std::optional<RunRecord> read_run_record_file(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    return read_run_record(in, error);
}

std::string data_file_hash(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives this word in place of a hash, which no 32 hexadecimal
    // digits can equal.
    if (!in) return "missing";
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    char block[1 << 16];
    // The last block is usually short: read then reports failure, but gcount still tells what
    // came. A file of 70,000 bytes gives 65,536 and then 4,464.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        XXH3_128bits_update(state, block, static_cast<size_t>(in.gcount()));
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    return hex128(hash);
}

std::string run_event_line(const RunEvent& event) {
    std::string text = std::to_string(event.at_ps) + " ";
    for (const auto& [kind, name] : kind_names) {
        if (kind == event.kind) text += name;
    }
    char value[16];
    switch (event.kind) {
    case RunEvent::Kind::key:
        // Key values are written in hexadecimal because read_event parses them so; the other kinds
        // are decimal.
        std::snprintf(value, sizeof value, " %04llX", static_cast<unsigned long long>(event.value));
        return text + value;
    case RunEvent::Kind::clock:
        return text + " " + std::to_string(event.value) + " " + std::to_string(event.to_ps);
    case RunEvent::Kind::console:
    case RunEvent::Kind::stop:
    case RunEvent::Kind::end:
        break;
    }
    return text + " " + std::to_string(event.value);
}

std::string run_record_text(const RunRecord& record) {
    std::string text = std::string(run_record_magic) + " " + std::to_string(run_record_version) + "\n";
    // Settings and data must come before the events, or read_line would refuse the text.
    for (const auto& [name, value] : record.settings) text += "setting " + name + " " + value + "\n";
    for (const auto& [name, hash] : record.data) text += "data " + name + " " + hash + "\n";
    for (const RunEvent& event : record.events) text += run_event_line(event) + "\n";
    return text;
}

bool RunRecordWriter::open(const std::filesystem::path& path, const RunRecord& head, std::string& error) {
    path_ = path;
    if (!out_.open(path, OutputWriter::Kind::recording, OutputWriter::Durability::unsynced)) {
        error = path.string() + ": " + out_.error();
        return false;
    }
    // A head that cannot be written does not fail the open: the error stays in out_, and finish
    // reports it.
    if (out_.write(run_record_text(head))) out_.flush();
    return true;
}

void RunRecordWriter::write(const RunEvent& event) {
    // Without an open record this does nothing, so callers need not ask whether one is kept.
    if (out_.is_open()) line(run_event_line(event));
}

void RunRecordWriter::line(const std::string& text) {
    // Flushed line by line, so that a run killed now loses no event already written.
    if (out_.write(text + "\n")) out_.flush();
}

bool RunRecordWriter::finish(std::string& error) {
    // No record open counts as success, as there is nothing to complete.
    if (!out_.is_open()) return true;
    // After an earlier failed write, commit is not tried, so an incomplete record never takes the
    // target's name.
    const bool written = !out_.failed() && out_.commit();
    if (written) return true;
    error = path_.string() + ": " + out_.error() + out_.kept_note();
    if (out_.is_open()) out_.abandon();
    return false;
}

}  // namespace common
