#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run_record.h"
#include "host/base/options.h"
#include "host/base/run_clock.h"
#include "pc/host_face.h"

namespace host {

// The settings a run record keeps: those that shape the PC, by their options' names.
common::RunRecord record_head(const HostOptions& options, const pc::MachineSettings& machine);

// Fits the options out as the record says, for a replay: the record's settings
// replace those that shape the PC, where this run was given none of its own. Returns a line for each setting given to
// this run that differs from the record's and each data file that is not the
// one recorded; empty when the replay can go on. A record naming a setting
// that cannot be read says so in `error`.
std::vector<std::string> apply_record(const common::RunRecord& record, HostOptions& options, std::string& error);

// Reads --replay's record and fits the options out with it; 0, or the exit
// status (2) after saying on `err` what is wrong with the record or what
// differs from it (unless --replay-anyway: then this run's settings stand).
int prepare_replay(HostOptions& options, std::FILE* err);

// The inputs of one run as --record and --replay see them: the record
// written as the PC takes each input, and the record replayed into the PC.
class RunInputs {
public:
    // `replay`: the record replayed into this run, if any (--replay's, or the window's own run before a seek).
    RunInputs(const HostOptions& options, std::FILE* err, std::shared_ptr<const common::RunRecord> replay);

    // Opens --record's file with the run's settings; false, said, when it cannot be made.
    bool open(const pc::MachineSettings& machine);
    // Puts the replayed keys, stops and the run's end where they fall, and
    // hands the clock its stops; and has the clock note its own.
    void start(pc::Pc& pc, RunClock* clock);
    // A key typed in the window: reaches the PC at the clock's input time.
    void type_key(pc::Pc& pc, uint16_t key_word);
    // Keys scheduled by the host (a key script) are noted when they reach the PC.
    void script_key(pc::Pc& pc, int64_t at_ps, uint16_t key_word);
    // The replayed byte the console reads at this time, if any.
    std::optional<int> console_byte(int64_t now_ps);
    bool replaying_console() const { return !console_.empty(); }
    // A byte the console read, from standard input or --setup.
    void console_read(int64_t now_ps, int byte);
    // Whether the record's events still steer the run.
    bool replaying() const { return replaying_; }
    // A key typed live ends the replay: the record's later events are dropped.
    void end_replay(pc::Pc& pc);
    // The end of the run: the record's last line; false, said, when the record could not be written.
    bool finish(int64_t now_ps, int status, bool stopped_by_host);
    // The run's inputs as they stand: those the PC took, and while the replay
    // lasts the replay's later ones, which a seek back keeps. Without an end.
    common::RunRecord timeline() const;
    // The run is begun again (a seek): what its record had is let go, for the new run to write anew.
    void discard_record() { writer_.discard(); }

private:
    void note(const common::RunEvent& event);

    const HostOptions& options_;
    std::FILE* err_;
    std::shared_ptr<const common::RunRecord> replay_;
    common::RunRecord taken_;  // the head, and the events as the PC took them
    common::RunRecordWriter writer_;
    std::deque<common::RunEvent> console_;
    RunClock* clock_ = nullptr;
    bool replaying_ = false;
    uint64_t generation_ = 0;  // of the keys scheduled: a replay that ends lets its own go
};

}  // namespace host
