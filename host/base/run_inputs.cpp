/*
 * Turns a run's inputs into a record, and a record back into inputs. Before the run,
 * prepare_replay() reads the file and merges its settings into the options. RunInputs then keeps
 * two streams: replay_, the events to make again, and taken_, the events that happened in this
 * run, which note() also hands to the writer. open() has to come before start(), because it sets
 * taken_ afresh. A key typed live ends the replay, and from then on only this run's own inputs
 * count.
 */
#include "host/base/run_inputs.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/base/data_folder.h"
#include "host/base/exit_status.h"
#include "host/base/run_stop.h"
#include "pc/core/fault.h"

namespace host {

namespace {

using common::RunEvent;

// The options a record keeps, by name: what fits out the PC, and what types keys of its own.
constexpr const char* recorded_options[] = {
    "test-picture", "sound-blaster", "sb-port",  "sb-irq",   "sb-dma",      "ultrasound",
    "gus-port",     "gus-irq",       "gus-dma",  "far-heap", "idle-escape", "rtc",
};

// Record names carry no dashes, the option table's do. An unknown name gives null, which
// apply_record() turns into an error.
const OptionRow* option_named(const std::string& name) {
    for (const OptionRow& row : option_table()) {
        if (row.name == "--" + name) return &row;
    }
    return nullptr;
}

std::string seconds_text(int64_t ps) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 2,500,000,000,000 ps becomes "2.5".
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(ps) / pc::ps_per_second);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The data file of that name in the DOS folder, whatever the case of its name there (DOS knows no case).
std::filesystem::path data_file(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    // The error code overloads keep a missing or unreadable folder from throwing: the loop just
    // ends, and the plain joined path is returned for the hash to be taken from.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (upper(entry->path().filename().string()) == upper(name)) return entry->path();
    }
    return folder / name;
}

}  // namespace

common::RunRecord record_head(const HostOptions& options, const pc::MachineSettings& machine) {
    common::RunRecord head;
    for (const char* name : recorded_options) {
        const std::string key = name;
        // The clock's start and the idle escape are taken from the machine's settings, so the
        // record holds the values the PC really runs with.
        if (key == "rtc") {
            head.settings.emplace_back(key, pc::format_civil_time(machine.start_time));
        } else if (key == "idle-escape") {
            head.settings.emplace_back(key, seconds_text(machine.idle_escape_ps));
        } else {
            // Neither the lookup nor show is checked, so each name in recorded_options needs a row
            // in the option table that has a show function.
            head.settings.emplace_back(key, option_named(key)->show(options));
        }
    }
    for (const char* name : data_file_names) {
        head.data.emplace_back(name, common::data_file_hash(data_file(machine.dos_directory, name)));
    }
    return head;
}

// Changes options setting by setting, so an error halfway leaves them partly changed; callers pass
// a copy. On an error the list comes back empty and only the error text tells.
std::vector<std::string> apply_record(const common::RunRecord& record, HostOptions& options, std::string& error) {
    std::vector<std::string> differences;
    const HostOptions defaults;
    for (const auto& [name, value] : record.settings) {
        const OptionRow* row = option_named(name);
        if (row == nullptr || std::find(std::begin(recorded_options), std::end(recorded_options), name) ==
                                  std::end(recorded_options)) {
            error = "the record has a setting this korvax does not know: '" + name + "'";
            return {};
        }
        // A setting this run left at its default takes the record's; one it was given must agree.
        const std::string given = row->show(options);
        // The record's text is set on a scratch copy and shown again, so two spellings of one
        // value compare equal. With the idle escape at its default of 10, a record's 5 is taken
        // over; with 7 given here, 5 in the record is a difference.
        HostOptions recorded = options;
        if (std::string wrong = row->set(recorded, value); !wrong.empty()) {
            error = "the record's setting " + name + " is not one this korvax can read: " + wrong;
            return {};
        }
        if (given != row->show(defaults) && given != row->show(recorded)) {
            differences.push_back("--" + name + " is " + given + " here, " + value + " in the record");
            continue;  // this run's stands, should it go on
        }
        row->set(options, value);
    }
    for (const auto& [name, hash] : record.data) {
        // The directory must be settled by now, since the files are looked up in it. A file
        // missing both here and in the record counts as agreeing.
        const std::string here = common::data_file_hash(data_file(options.directory, name));
        if (here == hash) continue;
        differences.push_back(here == "missing"   ? name + " is missing here"
                              : hash == "missing" ? name + " is here but was missing in the record"
                                                  : name + " is not the file the record was made with");
    }
    return differences;
}

// Returns 0 when there is no replay or it is ready, otherwise the exit status. The caller's
// options stay untouched until every check has passed.
int prepare_replay(HostOptions& options, std::FILE* err) {
    if (options.replay_file.empty()) return 0;
    const std::string file = options.replay_file.string();
    std::string error;
    auto record = common::read_run_record_file(options.replay_file, error);
    if (!record) {
        std::fprintf(err, "korvax: --replay %s: %s\n", file.c_str(), error.c_str());
        return status_bad_options;
    }
    HostOptions replayed = options;
    const std::vector<std::string> differences = apply_record(*record, replayed, error);
    if (!error.empty()) {
        std::fprintf(err, "korvax: --replay %s: %s\n", file.c_str(), error.c_str());
        return status_bad_options;
    }
    // Differences are printed even when --replay-anyway lets the run go on.
    for (const std::string& difference : differences) {
        std::fprintf(err, "korvax: --replay %s: %s\n", file.c_str(), difference.c_str());
    }
    if (!differences.empty() && !options.replay_anyway) {
        std::fprintf(err, "korvax: the run would not be the one recorded; --replay-anyway runs it all the same.\n");
        return status_bad_options;
    }
    // The record is attached after this assignment, which would otherwise overwrite it.
    options = replayed;
    options.replay = std::make_shared<const common::RunRecord>(std::move(*record));
    return 0;
}

RunInputs::RunInputs(const HostOptions& options, std::FILE* err, std::shared_ptr<const common::RunRecord> replay)
    : options_(options), err_(err), replay_(std::move(replay)) {}

bool RunInputs::open(const pc::MachineSettings& machine) {
    // Filled even when no record file is asked for, because timeline() builds on it.
    taken_ = record_head(options_, machine);
    if (options_.record_file.empty()) return true;
    std::string error;
    if (!writer_.open(options_.record_file, taken_, error)) {
        std::fprintf(err_, "korvax: cannot write the run record %s\n", error.c_str());
        return false;
    }
    return true;
}

void RunInputs::start(pc::Pc& pc, RunClock* clock) {
    clock_ = clock;
    if (clock_ != nullptr) clock_->set_recorder([this](const RunEvent& event) { note(event); });
    if (replay_ == nullptr) return;
    replaying_ = true;
    std::deque<RunEvent> stops;
    for (const RunEvent& event : replay_->events) {
        switch (event.kind) {
        case RunEvent::Kind::key:
            script_key(pc, event.at_ps, static_cast<uint16_t>(event.value));
            break;
        case RunEvent::Kind::console:
            console_.push_back(event);
            break;
        case RunEvent::Kind::clock:
            stops.push_back(event);
            break;
        case RunEvent::Kind::stop:
            // Stopped where the recorded run was, with its status: a closed window's, a signal's.
            pc.at(event.at_ps, [this, status = static_cast<int>(event.value)] {
                // A moment already handed to the PC is not withdrawn when the replay ends, so it
                // checks here and does nothing in a run that went live.
                if (!replaying_) return;
                if (status == 0) pc::abort_run(pc::RunAborted::Reason::window_closed, "");
                run_stop::request(status);
                pc::abort_run(pc::RunAborted::Reason::stopped, "");
            });
            break;
        case RunEvent::Kind::end:
            break;
        }
    }
    // Passed on even when there are no stops: the call also puts the clock in replay mode, where
    // falling behind makes no stop of its own.
    if (clock_ != nullptr) clock_->replay(std::move(stops));
}

void RunInputs::type_key(pc::Pc& pc, uint16_t key_word) {
    // The replay has to end before the new key is scheduled: end_replay() drops the keys to come
    // and raises the generation, which would otherwise lose this key and its note too.
    if (replaying_) end_replay(pc);
    script_key(pc, clock_ != nullptr ? clock_->input_time_ps() : pc.now_ps(), key_word);
}

void RunInputs::script_key(pc::Pc& pc, int64_t at_ps, uint16_t key_word) {
    pc.type_key_at(at_ps, key_word);
    // Noted when it reaches the PC, so that the record's lines keep the PC's order.
    pc.at(at_ps, [this, at_ps, key_word, generation = generation_] {
        if (generation == generation_) note({at_ps, RunEvent::Kind::key, key_word, 0});
    });
}

std::optional<int> RunInputs::console_byte(int64_t now_ps) {
    // Bytes come out one a call, in recorded order, and none before its recorded time. Nothing is
    // returned when the next is not due or none are left.
    if (console_.empty() || console_.front().at_ps > now_ps) return std::nullopt;
    const int byte = static_cast<int>(console_.front().value);
    console_.pop_front();
    return byte;
}

void RunInputs::console_read(int64_t now_ps, int byte) { note({now_ps, RunEvent::Kind::console, byte, 0}); }

void RunInputs::end_replay(pc::Pc& pc) {
    replaying_ = false;
    ++generation_;  // the replay's keys yet to come never reach the PC: none is noted
    console_.clear();
    pc.drop_keys_to_come();
    if (clock_ != nullptr) clock_->go_live();
}

void RunInputs::note(const RunEvent& event) {
    taken_.events.push_back(event);
    writer_.write(event);
}

common::RunRecord RunInputs::timeline() const {
    common::RunRecord kept = taken_;
    if (replaying_ && replay_ != nullptr) {
        // While it lasts the replay's events reach the PC in its order: those not yet taken follow.
        for (size_t i = taken_.events.size(); i < replay_->events.size(); ++i) {
            const RunEvent& event = replay_->events[i];
            if (event.kind != RunEvent::Kind::stop && event.kind != RunEvent::Kind::end) kept.events.push_back(event);
        }
    }
    return kept;
}

bool RunInputs::finish(int64_t now_ps, int status, bool stopped_by_host) {
    if (!writer_.is_open()) return true;
    // The last event tells a later replay what to do: a stop is made again at its moment with this
    // status, while an end schedules nothing.
    note({now_ps, stopped_by_host ? RunEvent::Kind::stop : RunEvent::Kind::end, status, 0});
    std::string error;
    if (writer_.finish(error)) return true;
    std::fprintf(err_, "korvax: cannot write the run record %s\n", error.c_str());
    return false;
}

}  // namespace host
