/*
 * Turns the text of command-line and settings options into a HostOptions and back, and turns a
 * filled HostOptions into the settings the emulated PC and the captures take. The table is built
 * on first use from rows that each hold a setter and a way to show the value again; a setter
 * returns an empty string for success and a message otherwise. A setter sees one value at a time,
 * so what depends on several options is left to check_option_rules and settle_setup_answers. Those
 * two need the options in their final state, the second because it answers for the cards as they
 * are then wired. machine_settings and capture_options then copy the result out without changing
 * the options.
 */
#include "host/base/options.h"

#include <functional>
#include <sstream>

#include "host/base/audio_rate.h"
#include "host/base/exit_status.h"
#include "host/base/host_keys.h"
#include "host/base/option_forms.h"
#include "host/base/option_rules.h"
#include "common/output_writer.h"
#include "host/base/seconds.h"
#include "host/base/setup_answers.h"
#include "pc/core/card_wiring.h"
#include "pc/core/clock.h"
#include "pc/core/key_words.h"

namespace host {

namespace {

using pc::card_wiring::dma_channels;
using pc::card_wiring::irqs;

// The name --keys knows a key word by.
std::string key_name(uint16_t word) {
    // The reverse lookup tries each candidate name through the same function that parse_key_script
    // uses, so a name returned here reads back as the same key word. A key known to
    // key_word_for_name but not listed here is shown in hexadecimal instead. The list in the
    // --keys help is typed separately and has to be kept in step with this one.
    std::vector<std::string> names{"space", "esc",  "enter", "backspace", "tab",  "up",     "down",  "left",
                                   "right", "home", "end",   "pgup",      "pgdn", "insert", "delete"};
    // emplace_back(1, c) builds a string of one character, so this adds "a" to "z" as names of
    // their own.
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int f = 1; f <= 10; ++f) names.push_back("f" + std::to_string(f));
    for (const std::string& name : names) {
        if (pc::key_word_for_name(name) == word) return name;
    }
    return show_hex(word);
}

// Rows of the table: each says in one place all that sets it apart.

// What a row is besides its name, help and value; most rows need none of it.
struct Traits {
    // Rows fill this struct with designated initialisers, which C++ accepts only in the order of
    // declaration. Moving a field here stops rows such as --time-limit from compiling until their
    // initialisers are put in the same order.
    const char* short_name = "";
    bool command_line_only = false;  // no settings file sets it
    bool in_page = false;            // the page's address takes it too
    // Turned off where the default is no plain value and the help puts it into words, as
    // --window-scale and --dir do; otherwise the default would be told twice or shown as something
    // empty.
    bool help_says_default = true;   // --help adds the value shown for the default options
    // Set for --ultrasound, which is on by default, so that "--ultrasound no" works as well as
    // "--ultrasound=no".
    bool yes_no_after = false;       // a flag that also takes yes or no as the argument after it
    bool value_optional = false;     // a value that may be left out
    // Nothing in row_of turns the mode into words: the "(headless)" and "(window)" marks in the
    // help texts are typed by hand, so a row whose mode changes needs its help changed too.
    OptionRow::Mode mode = OptionRow::Mode::any;
    // Set once a value is taken: the option was given, not left at its default.
    std::function<bool&(HostOptions&)> marks = {};
};

// The common part of a row. It leaves set, show and show_each empty, so each caller has to fill in
// set and one of the other two. It does not carry traits.marks over either: value() uses that
// itself, while flag() and list() take no notice of it.
OptionRow row_of(const char* group, std::string name, std::string form, std::string help, const Traits& traits) {
    OptionRow row;
    row.group = group;
    row.name = std::move(name);
    row.short_name = traits.short_name;
    row.form = std::move(form);
    row.help = std::move(help);
    row.help_gives_default = traits.help_says_default;
    // The sense is turned round here: a row is open to the settings file unless its traits say
    // command_line_only.
    row.in_settings = !traits.command_line_only;
    row.in_page = traits.in_page;
    row.yes_no_after = traits.yes_no_after;
    row.value_optional = traits.value_optional;
    row.mode = traits.mode;
    return row;
}

// An option whose value sets one field of the options: a member, or a function giving it.
template <typename Form, typename Field>
OptionRow value(const char* group, std::string name, const Form& form, std::string help, Field field,
                Traits traits = {}) {
    using T = typename Form::Value;
    // name is copied, not moved, because the setter below needs it again for its messages.
    OptionRow row = row_of(group, name, form.name, std::move(help), traits);
    // Everything is captured by copy, since the row lives on in the static table after this call
    // and its arguments are gone. std::invoke takes a member pointer or a function alike. The
    // functions in the table are written with auto& for both parameter and result because set
    // passes them changeable options and show passes const ones.
    row.set = [name, form, field, marks = traits.marks](HostOptions& o, const std::string& text) -> std::string {
        std::string why;
        std::optional<T> value = form.read(text, why);
        // A form can refuse in two ways. With why filled in, that text is the whole message and
        // goes out without the option's name; with why empty, the message is built from the form's
        // needs. An empty --dir thus gives "--dir needs a folder that exists", and the ", not
        // '...'" part is added only when there is text to quote.
        if (!value && !why.empty()) return why;
        if (!value) return name + " needs " + form.needs + (text.empty() ? "" : ", not '" + common::shown_text(text) + "'");
        // Reached only with a good value, so a refused one leaves both the field and its mark as
        // they were.
        std::invoke(field, o) = std::move(*value);
        // The mark tells a value that was given from a default that happens to be equal:
        // --video-size with the default size still sets size_given.
        if (marks) marks(o) = true;
        return {};
    };
    row.show = [form, field](const HostOptions& o) { return form.show(std::invoke(field, o)); };
    return row;
}

// A flag: given alone it is on; a settings file (or --NAME=VALUE) says yes or no.
template <typename Field>
OptionRow flag(const char* group, std::string name, std::string help, Field field, Traits traits = {}) {
    OptionRow row = row_of(group, name, {}, std::move(help), traits);
    row.set = [field, name](HostOptions& o, const std::string& value) {
        // Empty text is how a flag given alone arrives, and it counts as yes. A setting written
        // with nothing after the equals sign would therefore switch the flag on if it reaches this
        // point as empty text.
        const auto on = parse_yes_no(value.empty() ? "yes" : value);
        if (!on) return name + " takes yes or no, not '" + common::shown_text(value) + "'";
        std::invoke(field, o) = *on;
        return std::string();
    };
    row.show = [field](const HostOptions& o) { return std::string(std::invoke(field, o) ? "yes" : "no"); };
    return row;
}

// An option that may be given more than once, each value adding to what the earlier ones gave;
// `add` returns what is wrong with a value, `show_each` writes each one back.
OptionRow list(const char* group, std::string name, std::string form, std::string help,
               std::function<std::string(HostOptions&, const std::string&)> add,
               std::function<std::vector<std::string>(const HostOptions&)> show_each, Traits traits = {}) {
    // A list row gets show_each and no show, so code that writes options back has to test which of
    // the two a row has; calling an empty std::function throws std::bad_function_call.
    OptionRow row = row_of(group, std::move(name), std::move(form), std::move(help), traits);
    row.set = std::move(add);
    row.show_each = std::move(show_each);
    return row;
}

// The group's text is also its identity: help_group_note compares the whole string. Rows and
// comparisons should go through these constants, so that rewording a heading cannot separate the
// two.
constexpr const char* host_group = "Host";
constexpr const char* cards_group =
    "Sound cards (fitted in the emulated PC; the intro's dialog must name one as it is wired, or it gets no answer "
    "from it)";
constexpr const char* audio_capture_group = "Audio capture";
constexpr const char* capture_group = "Capture (every frame is the picture the VGA scans out at a vertical retrace)";
constexpr const char* video_group = "Video (what is shown and heard, as a file to share)";
constexpr const char* machine_group = "Machine";
constexpr const char* window_group = "Window";
constexpr const char* record_group = "Run records (every input from outside, with its emulated time: see korvax(6))";

// Used by both the sound cards' note and the --wav help, so the rate they state follows
// mix_rate_hz.
std::string mix_rate() { return std::to_string(mix_rate_hz) + " Hz"; }

}  // namespace

std::string help_group_note(const std::string& group) {
    // The comparison is of the text, not of the pointers, because group is a std::string. Every
    // other group gets the empty result.
    if (group != cards_group) return {};
    return "The PC speaker is always heard. In the window the sound plays on the audio device at " + mix_rate() +
           ", about 55 ms behind the picture.";
}

std::string help_description() {
    return "Runs the Korvax intro on its own emulated PC: a VGA, a BIOS, DOS, the timer chips and a sound card. The "
           "intro "
           "asks which sound card to use, then plays from the data files KORVAX.001 to KORVAX.005 in the DOS current "
           "directory.";
}

std::string help_footer() {
    // The key list and the exit statuses come from the functions of their own headers, so changes
    // made there appear here. The other sentences, among them the paths and the NAME.partial rule,
    // are plain text to be updated by hand.
    return "Without --headless the intro runs in a window. Its keys, which the program never sees: " +
           host_keys_help() +
           ". Closing the window, SIGINT or SIGTERM ends the run. The console dialog can be answered in the window, "
           "on standard input or with --setup.\n"
           "Settings: $XDG_CONFIG_HOME/korvax/korvax.conf (~/.config/korvax/korvax.conf by default) or --config "
           "FILE, lines of name = value with the long options' names (yes or no for a flag); the command line "
           "overrides them.\n" +
           exit_statuses_help() +
           "\nOutputs: a file is written as NAME.partial and put in place when complete (a run cut short leaves NAME "
           "as it was); a device, a FIFO, a terminal or a /dev path such as /dev/stdout is written through. See "
           "korvax(6) for more.";
}

namespace {

// The forms of the values that more than one option takes, or that need a word of their own.

struct Forms {
    // The row builders copy a form into their closures, so this object is needed only while
    // make_option_table runs.
    ValueForm<double> seconds = seconds_form();
    ValueForm<double> limit = seconds_form(true);
    ValueForm<std::filesystem::path> file = path_form("FILE", "a file name");
    ValueForm<uint16_t> port = port_form();
    // The same irqs and dma_channels lists are given to number_list for the help of --sb-irq and
    // --sb-dma, so the numbers offered and the numbers taken come from one place.
    ValueForm<uint8_t> irq = number_set_form<uint8_t>("N", "an interrupt line", irqs);
    ValueForm<uint8_t> dma = number_set_form<uint8_t>("N", "a DMA channel", dma_channels);
    // "none" is a value like the others, not a missing one. check_option_rules compares with it to
    // decide whether a Sound Blaster is there at all.
    ValueForm<pc::SoundBlasterModel> blaster =
        name_set_form<pc::SoundBlasterModel>({{"sb", pc::SoundBlasterModel::sound_blaster_2},
                                              {"sbpro", pc::SoundBlasterModel::sound_blaster_pro},
                                              {"sb16", pc::SoundBlasterModel::sound_blaster_16},
                                              {"none", pc::SoundBlasterModel::none}},
                                             "MODEL");
    // The card and the rate are checked as they are read; whether the card is fitted, once all are.
    ValueForm<std::string> setup{"CARD[,RATE]", "",
                                 [](const std::string& text, std::string& why) -> std::optional<std::string> {
                                     // The answers made here are thrown away and only the text is
                                     // kept. The cards' own options may still follow on the
                                     // command line, so the check runs against default card
                                     // settings; settle_setup_answers works the answers out again
                                     // for the real ones.
                                     pc::SoundCardSettings every_card;
                                     std::string error;
                                     if (setup_answers(text, every_card, error)) return text;
                                     // This has to be a whole message, since value() passes a
                                     // filled why on unchanged; that is also why the form's needs
                                     // is empty. The two dashes are added in front of what
                                     // setup_answers reports, just as settle_setup_answers does.
                                     why = "--" + error;
                                     return std::nullopt;
                                 },
                                 [](const std::string& text) { return text; }};
    // An empty name would stand for no --dir at all.
    ValueForm<std::string> folder{"DIR", "a folder that exists",
                                  [](const std::string& text, std::string&) -> std::optional<std::string> {
                                      // With an error_code, is_directory reports a failed lookup,
                                      // such as a folder that may not be read, as false instead of
                                      // throwing. Such a path is then refused with the same
                                      // message as one that does not exist.
                                      std::error_code error;
                                      if (text.empty() || !std::filesystem::is_directory(text, error)) {
                                          return std::nullopt;
                                      }
                                      return text;
                                  },
                                  [](const std::string& text) { return text; }};
    // The reader leaves why alone, so a refused text gets the general message made from the words
    // above it. --rtc wraps this form in optional_form, because having no time is a state of its
    // own: machine_settings then picks the start time.
    ValueForm<pc::CivilTime> time{"\"YYYY-MM-DD HH:MM:SS\"", "a date and time as \"YYYY-MM-DD HH:MM:SS\"",
                                  [](const std::string& text, std::string&) { return pc::parse_civil_time(text); },
                                  [](const pc::CivilTime& time) { return pc::format_civil_time(time); }};
    // The limits in these words are only text for the message; parse_video_size decides what is
    // taken, so a change to one needs a change to the other.
    ValueForm<VideoSize> video_size{
        "WxH", "a width and a height, both even, from 16x16 to 7680x4320 (such as 1440x1080)",
        [](const std::string& text, std::string&) { return parse_video_size(text); }, show_video_size};
};

std::vector<std::string> screenshots_shown(const HostOptions& o) {
    std::vector<std::string> entries;
    // Each entry is written as TIME:FILE, the form --screenshot takes, with the stored picoseconds
    // turned back into seconds: 2,500,000,000,000 ps is 2.5 s.
    for (const ScheduledScreenshot& shot : o.capture.screenshots) {
        entries.push_back(show_seconds(ps_to_seconds(shot.at_ps)) + ":" + shot.file.string());
    }
    return entries;
}

std::vector<std::string> keys_shown(const HostOptions& o) {
    std::vector<std::string> entries;
    // One entry is made for each key, even where several came from a single comma-separated
    // --keys. Each entry is a complete --keys value by itself, and since the option adds up,
    // giving them one after another builds the same list in the same order.
    for (const ScriptedKey& key : o.keys) {
        entries.push_back(show_seconds(ps_to_seconds(key.at_ps)) + ":" + key_name(key.key_word));
    }
    return entries;
}

// --write-config [FILE]: the file's name may be left out.
OptionRow write_config_row() {
    // Made by hand rather than with value() because one argument sets two fields, and because
    // leaving the name out has a meaning of its own.
    OptionRow row = row_of(host_group, "--write-config", "[FILE]",
                           "write a settings file of the defaults, every setting after its help as comment lines, "
                           "into FILE (default: the settings file korvax reads, its folder made when missing), "
                           "never over a file that is there, and exit",
                           {.command_line_only = true, .help_says_default = false, .value_optional = true});
    row.set = [](HostOptions& o, const std::string& file) {
        // The request is kept apart from the name, since an empty file name here means the default
        // settings file and could not also mean that the option was absent. No name is refused at
        // this point.
        o.write_config = true;
        o.write_config_file = file;
        return std::string();
    };
    row.show = [](const HostOptions& o) { return o.write_config_file.string(); };
    return row;
}

std::vector<OptionRow> make_option_table() {
    const Forms f;
    const std::string max_seconds = max_option_seconds_text;
    // Rounded down to whole KiB, so that the largest value the option takes, multiplied by 1024
    // again in machine_settings, cannot exceed max_far_heap_bytes.
    constexpr uint32_t max_kib = pc::memory_map::max_far_heap_bytes / 1024;
    // The window's format supplies the .mp4 figures in the --video-quality help.
    // check_option_rules falls back on the same format when no video file is named, so the help
    // and the check use the same numbers.
    const VideoFormat& mp4 = window_video_format();
    return {
        flag(host_group, "--help", "show this text and exit", &HostOptions::help,
             {.short_name = "-h", .command_line_only = true}),
        flag(host_group, "--version", "show the version and exit", &HostOptions::version, {.command_line_only = true}),
        value(host_group, "--config", f.file,
              "read the settings from FILE, not from $XDG_CONFIG_HOME/korvax/korvax.conf "
              "(~/.config/korvax/korvax.conf by default); the command line overrides them",
              &HostOptions::config_file, {.command_line_only = true, .help_says_default = false}),
        flag(host_group, "--print-config",
             "print the settings in force, as name = value lines of a settings file, and exit",
             &HostOptions::print_config, {.command_line_only = true}),
        flag(host_group, "--all",
             "with --print-config: every setting, those without a value as commented lines (# name = FORM)",
             &HostOptions::print_all, {.command_line_only = true}),
        write_config_row(),
        flag(host_group, "--headless",
             "run with no window and no audio device, on a virtual clock that moves only while the program waits; "
             "the same input gives the same output, byte for byte",
             &HostOptions::headless, {.in_page = true}),
        flag(host_group, "--test-picture",
             "show a test card (colour bars, a grey ramp, a white frame in mode 13h) instead of the intro, until a "
             "key",
             &HostOptions::test_picture, {.in_page = true}),
        flag(host_group, "--xray",
             "show the emulated PC's insides beside the picture: video memory, the DAC, the VGA registers written, "
             "the timer and interrupts, the sound card's buffer or voices and the output levels; in the window and "
             "in --screenshot, --frames and --video (the picture at 4:3 and the panel, 1280 x 480); F8 in the "
             "window turns it on and off at any time",
             &HostOptions::xray),
        value(host_group, "--setup", f.setup,
              "answer the intro's sound setup questions as a user would type them for this card as it is wired: "
              "CARD is none, sb, sbpro, sb16 or gus, RATE one of the dialog's rates in Hz (44100 when left out, "
              "capped by the dialog for sb and sbpro); the answers stand in for standard input until they are used "
              "up",
              &HostOptions::setup, {.help_says_default = false}),
        list(host_group, "--keys", "LIST",
             "(headless) keys typed at emulated times, as TIME:KEY[,TIME:KEY...] with TIME in seconds since power-on "
             "(0 to " +
                 max_seconds +
                 "), for instance 2.5:space,61:esc\nKEY is one of: space esc enter backspace tab up down left right "
                 "home end pgup pgdn insert delete, a letter a-z, a digit 0-9, or f1-f10",
             [](HostOptions& o, const std::string& text) -> std::string {
                 std::string error;
                 // The whole list is parsed before any of it is added, so one bad entry leaves the
                 // keys of earlier --keys options as they were and adds none of its own.
                 // parse_key_script does not know the option's name, which is why it is put in
                 // front here.
                 const auto keys = parse_key_script(text, error);
                 if (!keys) return "--keys " + error;
                 // Keys are appended in the order given and not sorted by time.
                 o.keys.insert(o.keys.end(), keys->begin(), keys->end());
                 return {};
             },
             keys_shown, {.in_page = true, .mode = OptionRow::Mode::headless}),
        value(host_group, "--idle-escape", f.seconds,
              "(headless) when the program waits for a key and the key list is used up, Escape is typed after this "
              "many seconds of emulated time, 0 to " +
                  max_seconds + " (0: never)",
              &HostOptions::idle_escape_seconds, {.in_page = true, .mode = OptionRow::Mode::headless}),
        value(host_group, "--start-at", f.seconds,
              "run the PC unseen from power-on to this many seconds of emulated time, then show, play and write the "
              "outputs from there (--wav, --video, --frames and --frame-log begin there; --keys and --screenshot "
              "times stay counted from power-on); the dialog before it needs its answers from --setup, standard "
              "input or --replay",
              &HostOptions::start_at_seconds, {.command_line_only = true}),
        value(host_group, "--time-limit", f.limit,
              "(headless) stop the run once emulated time reaches this many seconds, above 0 and at most " +
                  max_seconds + ", so that every headless run ends by itself",
              &HostOptions::time_limit_seconds,
              {.in_page = true,
               .mode = OptionRow::Mode::headless,
               .marks = [](HostOptions& o) -> bool& { return o.time_limit_given; }}),

        value(cards_group, "--sound-blaster", f.blaster,
              "sb (a Sound Blaster 2.0: 8-bit mono), sbpro (a Sound Blaster Pro: 8-bit stereo), sb16 (a Sound "
              "Blaster 16: 16-bit stereo) or none",
              [](auto& o) -> auto& { return o.sound_cards.sound_blaster; }, {.in_page = true}),
        value(cards_group, "--sb-port", f.port, "its I/O port, " + port_range(),
              [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.io_port; }, {.in_page = true}),
        value(cards_group, "--sb-irq", f.irq, "its interrupt line: " + number_list(irqs),
              [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.irq; }, {.in_page = true}),
        value(cards_group, "--sb-dma", f.dma, "its DMA channel: " + number_list(dma_channels),
              [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.dma_channel; }, {.in_page = true}),
        flag(cards_group, "--ultrasound",
             "a Gravis Ultrasound with 1 MiB of memory, fitted unless --ultrasound=no (or --ultrasound no) leaves "
             "it out",
             [](auto& o) -> auto& { return o.sound_cards.ultrasound; }, {.in_page = true, .yes_no_after = true}),
        value(cards_group, "--gus-port", f.port, "its I/O port, not the Sound Blaster's",
              [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.io_port; }, {.in_page = true}),
        value(cards_group, "--gus-irq", f.irq, "its interrupt line",
              [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.irq; }, {.in_page = true}),
        value(cards_group, "--gus-dma", f.dma, "its DMA channel, which the intro's sound kit does not use",
              [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.dma_channel; }, {.in_page = true}),

        flag(window_group, "--fullscreen", "start fullscreen (Alt+Enter or F11 toggles it)", &HostOptions::fullscreen,
             {.mode = OptionRow::Mode::window}),
        value(window_group, "--window-scale", unset_at(range_form<int>("N", "a whole number", 1, max_window_scale), 0),
              "open the window at N times 320 x 240, or at the largest that fits the screen's usable area when N "
              "does not (default: the largest)",
              &HostOptions::window_scale, {.help_says_default = false, .mode = OptionRow::Mode::window}),
        value(window_group, "--scaling",
              name_set_form<Scaling>(
                  {{"sharp", Scaling::sharp}, {"nearest", Scaling::nearest}, {"linear", Scaling::linear}}),
              "how the picture is enlarged: sharp (each pixel repeated a whole number of times, then smoothed to "
              "fit), nearest (each pixel repeated as often as it falls) or linear (smoothed throughout)",
              &HostOptions::scaling),
        value(window_group, "--volume", range_form<uint32_t>("0-100", "a level", 0, 100),
              "the level of everything heard, in percent of its full level, on the audio device and in --wav "
              "(Ctrl+- and Ctrl+= change it in the window)",
              &HostOptions::volume_percent),

        value(audio_capture_group, "--wav", f.file,
              "write what is heard (the card and the speaker, mixed at " + mix_rate() +
                  ", 16-bit stereo) to FILE; headless, the same input gives the same file, sample for sample",
              &HostOptions::wav_file),
        flag(audio_capture_group, "--audio-stats",
             "(window) at the end, say on standard error how the audio device fared: frames played, underruns and "
             "the frames of silence played for them, frames dropped, how far behind the sound was, and how fast the "
             "device's clock ran against the machine's",
             &HostOptions::audio_stats, {.mode = OptionRow::Mode::window}),
        value(
            capture_group, "--frame-log", f.file,
            "one line per frame: its number, the emulated time in milliseconds, width, height, a 64-bit hash of "
            "its RGB pixels (xxHash's XXH3, hexadecimal), the display start address (hexadecimal) and the pel "
            "panning",
            [](auto& o) -> auto& { return o.capture.frame_log; }),
        list(
            capture_group, "--screenshot", "TIME:FILE.png",
            "save the frame on screen at TIME seconds of emulated time (0 to " + max_seconds +
                "); may be given more than once",
            [](HostOptions& o, const std::string& text) {
                ScheduledScreenshot shot;
                std::string error;
                if (parse_screenshot(text, shot, error)) o.capture.screenshots.push_back(shot);
                // Returned in both cases: it has to be empty after a good parse, because an empty
                // result is what tells the caller that the value was taken.
                return error;
            },
            screenshots_shown),
        value(
            capture_group, "--frames", path_form("DIR", "a folder name"),
            "save every frame as DIR/frame-NNNNNN.png, compressed for speed; a frame the same as the one before is "
            "a hard link to its file (a copy where links cannot be made)",
            [](auto& o) -> auto& { return o.capture.frames_dir; }),
        value(capture_group, "--aspect",
              optional_form(name_set_form<Aspect>({{"4:3", Aspect::four_by_three}, {"native", Aspect::native}})),
              "the shape of --screenshot, --frames and F12's pictures: 4:3 as a monitor shows them (the mode's "
              "width, its height stretched with --scaling), or native, the mode's own pixels (default: native "
              "headless, 4:3 in the window)",
              &HostOptions::aspect, {.help_says_default = false}),

        value(
            video_group, "--video", f.file,
            "write what is shown and heard to a video file, its kind chosen by the name: " + video_format_list() +
                "; headless from power-on to the end of the run, in the window from the start until F9",
            [](auto& o) -> auto& { return o.video.file; }),
        value(
            video_group, "--video-quality", optional_form(range_form<int>("CRF", "a number", 0, 63)),
            "the encoder's constant rate factor, lower is better: up to " + std::to_string(mp4.worst_quality) +
                " for .mp4 (default " + std::to_string(mp4.default_quality) + "), up to 63 for .webm (default 31)",
            [](auto& o) -> auto& { return o.video.quality; }),
        value(
            video_group, "--video-fps", range_form<int>("N", "a number of frames a second", 1, 240),
            "frames a second, each the picture on the screen at its time",
            [](auto& o) -> auto& { return o.video.fps; }),
        value(video_group, "--video-size", f.video_size,
              "the frame's size: every mode's picture fills its largest 4:3 part, each pixel enlarged a whole number "
              "of times, then smoothed to fit; with --xray the picture and its panel fill the largest 8:3 part "
              "(default " +
                  show_video_size(VideoSettings{}.size) + ", and 2560x960 with --xray)",
              [](auto& o) -> auto& { return o.video.size; },
              {.help_says_default = false, .marks = [](HostOptions& o) -> bool& { return o.video.size_given; }}),
        value(video_group, "--video-hold", f.seconds,
              "(headless) after the run's end, the video keeps the screen as the program left it for this long, in "
              "silence",
              [](auto& o) -> auto& { return o.video.hold_seconds; }, {.mode = OptionRow::Mode::headless}),

        value(machine_group, "--far-heap", range_form<uint32_t>("KIB", "a size in KiB", 0, max_kib),
              "free conventional memory for the far heap, in KiB, from 0 to " + std::to_string(max_kib),
              &HostOptions::far_heap_kib, {.in_page = true}),
        value(machine_group, "--dir", f.folder,
              "the folder that is the DOS current directory; nothing outside it is read or written (default: the "
              "folder korvax is started in when it holds a data file, otherwise the per-user folder "
              "$XDG_DATA_HOME/korvax, ~/.local/share/korvax by default, with a copy of the data files installed "
              "with korvax)",
              &HostOptions::directory, {.help_says_default = false}),
        flag(machine_group, "--dir-writes",
             "write what the program writes (its SOUND.CFG) into the DOS folder itself, as on a PC; one run at a "
             "time may, and a second is refused (default: each run keeps what it writes apart, in memory, and reads "
             "through to the folder, so that any number of runs share a folder)",
             &HostOptions::dir_writes),
        value(machine_group, "--rtc", optional_form(f.time),
              "what the battery-backed clock reads at power-on (default: the host's local time; headless: " +
                  pc::format_civil_time(headless_start_time) + "); the host's own clock is never changed",
              &HostOptions::rtc, {.in_page = true}),

        value(record_group, "--record", f.file,
              "write the run's record to FILE: the settings that shape the PC, the data files' hashes, and every "
              "key, answer and clock jump as the PC takes it; complete when the run is stopped or the window closed "
              "too",
              &HostOptions::record_file, {.command_line_only = true}),
        value(record_group, "--replay", f.file,
              "run a record again, in the window or headless, with its settings, answers and keys: the same frames "
              "and sound; a key typed in the window ends the replay there and the run goes on live",
              &HostOptions::replay_file, {.command_line_only = true}),
        flag(record_group, "--replay-anyway",
             "replay a record whose data files or settings differ from this run's, with this run's",
             &HostOptions::replay_anyway, {.command_line_only = true}),
    };
}

}  // namespace

// The rules are tried in order and the first one broken is reported, so a user with two conflicts
// meets them one at a time. The options are only read, never corrected.
std::string check_option_rules(const HostOptions& o) {
    if (!o.replay_file.empty() && !o.setup.empty()) return "--setup and --replay: the record holds the answers";
    if (!o.replay_file.empty() && !o.keys.empty()) return "--keys and --replay: the record holds the keys";
    const pc::SoundCardSettings& cards = o.sound_cards;
    // The ports matter only when both cards are fitted. With --sound-blaster none or --ultrasound
    // no, equal port numbers are accepted, since the wiring of an absent card is still stored but
    // takes no part.
    if (cards.sound_blaster != pc::SoundBlasterModel::none && cards.ultrasound &&
        cards.sound_blaster_wiring.io_port == cards.ultrasound_wiring.io_port) {
        return "the Sound Blaster and the Gravis Ultrasound cannot both be at port " +
               show_hex(cards.sound_blaster_wiring.io_port);
    }
    // An unknown extension is said when the video is opened, as the failed output it is.
    const VideoFormat* video = o.video.file.empty() ? &window_video_format() : video_format_for(o.video.file);
    // Without --video-quality there is nothing to check, and the encoder's default stands. A
    // format that is not known leaves video null, which also has to be tested before the uses
    // below.
    if (o.video.quality && video != nullptr) {
        if (video->lossless()) return std::string("--video-quality has no meaning for a lossless ") + video->extension;
        // Lower is better, so best_quality is the lower bound and worst_quality the upper. The
        // option itself takes 0 to 63 whatever the file is, as the file's name may be read later;
        // a number within that range but above the worst of .mp4 is therefore stopped here.
        if (*o.video.quality < video->best_quality || *o.video.quality > video->worst_quality) {
            return "--video-quality for " + std::string(video->extension) + " is from " +
                   std::to_string(video->best_quality) + " to " + std::to_string(video->worst_quality) + ", not " +
                   std::to_string(*o.video.quality);
        }
    }
    return {};
}

std::string settle_setup_answers(HostOptions& o) {
    // Cleared first, so that a run without --setup, or one whose card is refused below, keeps no
    // answers from an earlier call.
    o.setup_answers.clear();
    if (o.setup.empty()) return {};
    std::string error;
    // This is where the real cards count. "--setup gus" can be taken when it is read and still be
    // refused here because --ultrasound no leaves that card out, whichever of the two came first.
    const auto answers = setup_answers(o.setup, o.sound_cards, error);
    if (!answers) return "--" + error;
    o.setup_answers = *answers;
    return {};
}

const std::vector<OptionRow>& option_table() {
    // Built at the first call and kept until the program ends, so references to the table and its
    // rows stay valid. C++ makes this initialisation happen once even if several threads call
    // together.
    static const std::vector<OptionRow> table = make_option_table();
    return table;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> keys;
    std::stringstream entries(text);
    std::string entry;
    // Splitting at commas has two edge cases: "1:a,,2:b" yields an empty entry, which is refused
    // for want of a colon, while a comma at the very end yields no further entry, so "1:a," is one
    // key.
    while (std::getline(entries, entry, ',')) {
        // The first colon divides the entry, and all that follows it is taken as the key's name.
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            error = "entry '" + common::shown_text(entry) + "' needs the form TIME:KEY (for instance 2.5:space)";
            return std::nullopt;
        }
        const auto seconds = parse_seconds(entry.substr(0, colon));
        if (!seconds) {
            error = "entry '" + common::shown_text(entry) + "' does not start with a time in seconds from 0 to " +
                    max_option_seconds_text + " (0, or at least " + least_option_seconds_text + ")";
            return std::nullopt;
        }
        const auto word = pc::key_word_for_name(entry.substr(colon + 1));
        if (!word) {
            error = "entry '" + common::shown_text(entry) + "' names no key this host knows (see --help)";
            return std::nullopt;
        }
        // The time is stored in picoseconds of emulated time: "2.5:space" becomes
        // 2,500,000,000,000 with the key word of space. Times need not rise from entry to entry,
        // and the order of the text is kept.
        keys.push_back({seconds_to_ps(*seconds), *word});
    }
    // Only empty text gets this far without a key, as any other entry has either been added or
    // ended the parse with an error.
    if (keys.empty()) {
        error = "needs at least one TIME:KEY entry";
        return std::nullopt;
    }
    return keys;
}

CaptureOptions capture_options(const HostOptions& o) {
    CaptureOptions capture = o.capture;
    // --aspect and --scaling set fields of HostOptions itself, not of its capture part, so both
    // have to be filled in here. The aspect may have been left open, and saved_aspect() supplies
    // the one to use. Code that took o.capture directly would miss both.
    capture.aspect = o.saved_aspect();
    capture.scaling = o.scaling;
    return capture;
}

pc::MachineSettings machine_settings(const HostOptions& o) {
    pc::MachineSettings s;
    // The option is in KiB and the machine counts bytes: 512 becomes 524,288. The row's upper
    // limit keeps the product within the far heap's maximum.
    s.far_heap_bytes = o.far_heap_kib * 1024;
    s.dos_directory = o.directory;
    s.dos_writes_through = o.dir_writes;
    // A time given with --rtc wins in either mode. Without one, a headless run starts from a fixed
    // time, because the host's clock would make two runs with the same input differ; a window run
    // takes the host's local time.
    s.start_time = o.rtc.value_or(o.headless ? headless_start_time : pc::host_local_time());
    s.sound_cards = o.sound_cards;
    // A replay types Escape where the recorded run did, in the window too.
    if (o.headless || o.replay != nullptr) s.idle_escape_ps = seconds_to_ps(o.idle_escape_seconds);
    // A run in the window keeps the limit that MachineSettings starts with, even if --time-limit
    // was read from somewhere. Unlike Escape above, a replay makes no exception here.
    if (o.headless) s.time_limit_ps = seconds_to_ps(o.time_limit_seconds);
    return s;
}

}  // namespace host
