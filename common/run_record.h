#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/output_writer.h"

namespace common {

// A run record: everything from outside that changed what the PC did in a
// run, so that running it again gives the same run. A text file, one item a
// line:
//
//   korvax-run-record 1                      the version line, first
//   setting NAME VALUE                       what fitted out the PC (an option's name and value)
//   data FILE HASH                           a data file's XXH3-128 (hexadecimal), or "missing"
//   TIME key WORD                            a key typed: its BIOS key word (hexadecimal)
//   TIME console BYTE                        a byte read at the console (decimal; -1: its input ended)
//   TIME clock TARGET TO                     a wait for TARGET that the host's clock ended at TO instead
//   TIME stop STATUS                         the host stopped the run here (the window closed, a signal)
//   TIME end STATUS                          the program ended here by itself
//
// TIME is the emulated time in picoseconds since power-on at which the input
// reached the PC; events are in the order the PC took them, so their times
// never go down. Empty lines and lines starting with # are ignored.
constexpr const char* run_record_magic = "korvax-run-record";
constexpr int run_record_version = 1;

struct RunEvent {
    enum class Kind { key, console, clock, stop, end };

    int64_t at_ps = 0;
    Kind kind = Kind::key;
    int64_t value = 0;  // the key word, the console byte, the wait's target, an exit status
    int64_t to_ps = 0;  // clock: where the clock went

    friend bool operator==(const RunEvent&, const RunEvent&) = default;
};

struct RunRecord {
    std::vector<std::pair<std::string, std::string>> settings;  // name (an option's, without --), value
    std::vector<std::pair<std::string, std::string>> data;      // file name, hash
    std::vector<RunEvent> events;
};

// The record in `in`; nullopt with `error` saying the line and what is wrong with it.
std::optional<RunRecord> read_run_record(std::istream& in, std::string& error);
std::optional<RunRecord> read_run_record_file(const std::filesystem::path& path, std::string& error);

// A data file's hash as a record holds it; "missing" when there is no such file.
std::string data_file_hash(const std::filesystem::path& path);

// Writes a record as the run goes, a line at a time and handed to the system
// at once, as every output is written (OutputWriter: a recording, kept up to
// where it was cut), so that a run that is stopped leaves a record of all it took.
class RunRecordWriter {
public:
    // The version line, the settings and the data files; false with the reason when the file cannot be made.
    bool open(const std::filesystem::path& path, const RunRecord& head, std::string& error);
    bool is_open() const { return out_.is_open(); }
    void write(const RunEvent& event);
    // Makes the file the record; false with the reason when anything could not be written.
    bool finish(std::string& error);
    // Lets go of what was written: a run that is begun again writes its record anew.
    void discard() { out_.discard(); }

private:
    void line(const std::string& text);

    OutputWriter out_;
    std::filesystem::path path_;
};

// One event as its line reads.
std::string run_event_line(const RunEvent& event);
// The whole record as its file reads, a line each.
std::string run_record_text(const RunRecord& record);

}  // namespace common
