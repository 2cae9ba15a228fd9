#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run_record.h"
#include "host/base/capture_options.h"
#include "host/base/picture_shape.h"
#include "host/base/video_format.h"
#include "pc/core/civil_time.h"
#include "pc/settings.h"

namespace host {

constexpr int max_window_scale = 16;

struct ScriptedKey {
    int64_t at_ps;
    uint16_t key_word;
};

// The host's options: they fit out the emulated PC and say how it is run.
// The program itself sees none of them.
struct HostOptions {
    bool help = false;
    bool version = false;
    bool print_config = false;
    bool print_all = false;  // --all: --print-config's settings with no value too, as commented lines
    bool write_config = false;
    std::filesystem::path write_config_file;  // empty: the settings file korvax reads
    std::filesystem::path config_file;  // --config; empty: the per-user settings file, when there is one
    bool headless = false;
    bool test_picture = false;  // a test card instead of the intro
    bool xray = false;          // the panel of the PC's insides beside the picture
    std::string setup;          // --setup CARD[,RATE]; empty: none
    std::string setup_answers;  // what it types into the dialog, worked out once the cards' wiring is known
    std::vector<ScriptedKey> keys;
    double idle_escape_seconds = 10.0;
    double time_limit_seconds = 1800.0;
    bool time_limit_given = false;  // the run's end is known in advance
    double start_at_seconds = 0;    // the run is shown, heard and written from this emulated time on
    uint32_t far_heap_kib = pc::memory_map::default_far_heap_bytes / 1024;
    std::string directory;  // empty: chosen by settle_dos_folder (host/base/data_folder.h)
    bool dir_writes = false;  // what the program writes goes into that folder, not the run's own layer
    std::optional<pc::CivilTime> rtc;
    pc::SoundCardSettings sound_cards;
    CaptureOptions capture;
    std::filesystem::path wav_file;  // empty: none
    VideoSettings video;
    bool audio_stats = false;
    // Run records.
    std::filesystem::path record_file;  // --record; empty: none
    std::filesystem::path replay_file;  // --replay; empty: none
    bool replay_anyway = false;
    std::shared_ptr<const common::RunRecord> replay;  // what --replay's file holds, once it is read
    // The window.
    bool fullscreen = false;
    int window_scale = 0;  // 0: the largest whole multiple of 320 x 240 that fits the screen
    Scaling scaling = Scaling::sharp;
    std::optional<Aspect> aspect;  // unset: native headless, 4:3 in the window
    uint32_t volume_percent = 100;

    // The shape of the pictures this run saves.
    Aspect saved_aspect() const { return aspect.value_or(headless ? Aspect::native : Aspect::four_by_three); }
};

// One option of the table that the command line is read with and --help is
// made from.
struct OptionRow {
    std::string group;       // the heading --help lists it under
    std::string name;        // "--sb-port"
    std::string short_name;  // "-h", or empty
    std::string form;        // how its value is written in --help ("HEX"); empty for a flag
    std::string help;
    bool help_gives_default = true;  // --help adds the value show() gives for the default options
    // Takes one value (a flag's is empty) into the options; returns what is wrong with it, or empty.
    std::function<std::string(HostOptions&, const std::string& value)> set;
    // The value as the option would be written, empty when there is none; a flag's is yes or
    // no. Absent for an option whose values add up (--keys, --screenshot): show_each gives theirs.
    std::function<std::string(const HostOptions&)> show;
    std::function<std::vector<std::string>(const HostOptions&)> show_each;
    // Whether a settings file may set it (all but --help, --config and --print-config).
    bool in_settings = true;
    // Whether the page's address takes it (web/page_options.h).
    bool in_page = false;
    // A flag that also takes yes or no as the argument after it, as it once took its value.
    bool yes_no_after = false;
    // A value that may be left out (--write-config [FILE]): then the argument after it is its value
    // only when it is no option.
    bool value_optional = false;
    // The runs it does something in; given on the command line for another, korvax says so.
    enum class Mode { any, headless, window } mode = Mode::any;

    bool is_flag() const { return form.empty(); }
};

// Every option korvax takes, in the order --help lists them.
const std::vector<OptionRow>& option_table();

struct ParseResult {
    HostOptions options;
    std::string error;  // empty when the arguments were good
};

// The command line alone (the page's settings, the tests).
ParseResult parse_options(const std::vector<std::string>& arguments);
// A line for each option of the command line that does nothing in the run the
// options make (--keys in the window, --fullscreen headless): "--keys does
// nothing in the window ...". A settings file's, there for every run, say nothing.
std::vector<std::string> mode_notes(const HostOptions& options, const std::vector<std::string>& arguments);
// Arguments as they stand, with no rules between options checked and no --setup worked out:
// enough to know whether help is asked for and where the settings file is.
ParseResult parse_arguments_only(const std::vector<std::string>& arguments);
// "2.5:space,61:esc": keys typed at emulated times in seconds. The error says
// what is wrong after the option's name ("entry 'x' ...").
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error);
std::string help_text();

// What the capture saves, in the shape this run saves pictures in.
CaptureOptions capture_options(const HostOptions& options);

// The machine the options describe.
pc::MachineSettings machine_settings(const HostOptions& options);

// The battery clock's start time of a headless run when --rtc does not set one.
constexpr pc::CivilTime headless_start_time{1995, 9, 1, 20, 0, 0};

}  // namespace host
