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
#include "host/options.h"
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

// The time of the clock of a recorded or replayed run. It passes the waits
// on to the host's own clock; where that ends a wait anywhere but at its
// target (input woke it early, or it fell behind and jumped), the stop is an
// input of the run: noted for the record, and made again by a replay, which
// makes none of its own.
class InputClock final : public pc::Clock {
public:
    explicit InputClock(pc::Clock& clock) : clock_(clock) {}

    int64_t now_ps() override { return now_ps_; }
    void wait_until(int64_t target_ps) override;

    // When a key typed now reaches the PC: the end of the wait under way, or now between waits.
    int64_t input_time_ps() const { return waiting_for_ps_ >= 0 ? waiting_for_ps_ : now_ps_; }
    // The stops to make again, in order.
    void replay(std::deque<common::RunEvent> stops) {
        stops_ = std::move(stops);
        replaying_ = true;
    }
    // The rest of the replay's stops are dropped: the run goes on live.
    void go_live() {
        stops_.clear();
        replaying_ = false;
    }
    void set_recorder(std::function<void(const common::RunEvent&)> note) { note_ = std::move(note); }

private:
    pc::Clock& clock_;
    int64_t now_ps_ = 0;
    int64_t waiting_for_ps_ = -1;
    bool replaying_ = false;
    std::deque<common::RunEvent> stops_;
    std::function<void(const common::RunEvent&)> note_;
};

// The inputs of one run as --record and --replay see them: the record
// written as the PC takes each input, and the record replayed into the PC.
class RunInputs {
public:
    RunInputs(const HostOptions& options, std::FILE* err);

    // Opens --record's file with the run's settings; false, said, when it cannot be made.
    bool open(const pc::MachineSettings& machine);
    // Puts the replayed keys, stops and the run's end where they fall, and
    // hands the clock its stops; and has the clock note its own.
    void start(pc::Pc& pc, InputClock* clock);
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

private:
    void note(const common::RunEvent& event);

    const HostOptions& options_;
    std::FILE* err_;
    common::RunRecordWriter writer_;
    std::deque<common::RunEvent> console_;
    InputClock* clock_ = nullptr;
    bool replaying_ = false;
};

}  // namespace host
