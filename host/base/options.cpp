#include "host/base/options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/base/audio_rate.h"
#include "host/base/seconds.h"
#include "host/base/setup_answers.h"
#include "pc/core/card_wiring.h"
#include "pc/core/clock.h"
#include "pc/core/key_words.h"

namespace host {

namespace {

using pc::card_wiring::dma_channels;
using pc::card_wiring::io_ports;
using pc::card_wiring::irqs;

constexpr size_t help_width = 79;
constexpr size_t help_option_column = 23;

// Values: how each is read from its text and written back.

std::optional<uint32_t> parse_unsigned(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string show_seconds(double seconds) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string show_decimal(unsigned value) { return std::to_string(value); }

std::string show_hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// "2, 3, 5 or 7".
std::string or_list(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

template <typename T, size_t N>
std::string choice_list(const std::array<T, N>& choices) {
    std::vector<std::string> items;
    for (const T choice : choices) items.push_back(show_decimal(choice));
    return or_list(items);
}

constexpr bool evenly_spaced(const std::array<uint16_t, io_ports.size()>& values) {
    for (size_t i = 2; i < values.size(); ++i) {
        if (values[i] - values[i - 1] != values[1] - values[0]) return false;
    }
    return true;
}
static_assert(evenly_spaced(io_ports), "the port range is told as a first, a last and a step");

std::string port_range() {
    return show_hex(io_ports.front()) + " to " + show_hex(io_ports.back()) + " in steps of " +
           show_hex(io_ports[1] - io_ports[0]);
}

// "220", "0x220" or "220h".
std::optional<uint16_t> parse_card_port(const std::string& text) {
    std::string digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
    if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (!pc::card_wiring::offers(io_ports, value)) return std::nullopt;
    return static_cast<uint16_t>(value);
}

template <size_t N>
std::optional<uint8_t> parse_choice(const std::string& text, const std::array<uint8_t, N>& choices) {
    const auto value = parse_unsigned(text);
    if (!value || !pc::card_wiring::offers(choices, *value)) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

struct BlasterModelName {
    const char* name;
    pc::SoundBlasterModel model;
    const char* what;  // for --help; null for none
};
constexpr BlasterModelName blaster_models[] = {
    {"sb", pc::SoundBlasterModel::sound_blaster_2, "a Sound Blaster 2.0: 8-bit mono"},
    {"sbpro", pc::SoundBlasterModel::sound_blaster_pro, "a Sound Blaster Pro: 8-bit stereo"},
    {"sb16", pc::SoundBlasterModel::sound_blaster_16, "a Sound Blaster 16: 16-bit stereo"},
    {"none", pc::SoundBlasterModel::none, nullptr},
};

// "sb, sbpro, sb16 or none", each with what it is when described.
std::string blaster_model_list(bool described) {
    std::vector<std::string> items;
    for (const BlasterModelName& m : blaster_models) {
        items.push_back(m.name);
        if (described && m.what != nullptr) items.back() += std::string(" (") + m.what + ")";
    }
    return or_list(items);
}

std::optional<bool> parse_yes_no(const std::string& text) {
    if (text == "yes" || text == "true" || text == "on" || text == "1") return true;
    if (text == "no" || text == "false" || text == "off" || text == "0") return false;
    return std::nullopt;
}

// The name --keys knows a key word by.
std::string key_name(uint16_t word) {
    std::vector<std::string> names{"space", "esc",  "enter", "backspace", "tab",  "up",     "down",  "left",
                                   "right", "home", "end",   "pgup",      "pgdn", "insert", "delete"};
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int f = 1; f <= 10; ++f) names.push_back("f" + std::to_string(f));
    for (const std::string& name : names) {
        if (pc::key_word_for_name(name) == word) return name;
    }
    return show_hex(word);
}

// How an option's value is written: its name in --help, what the option needs
// (for the message when the value is not that), and how it is read and shown.
template <typename T>
struct ValueForm {
    std::string name;
    std::string needs;
    std::function<std::optional<T>(const std::string&)> read;
    std::function<std::string(const T&)> show;
};

ValueForm<std::filesystem::path> path_form(const char* name, const char* needs) {
    return {name, needs,
            [](const std::string& text) -> std::optional<std::filesystem::path> {
                if (text.empty()) return std::nullopt;
                return text;
            },
            [](const std::filesystem::path& path) { return path.string(); }};
}

// Rows of the table.

// An option whose value sets one field of the options; `field` gives that
// field of the options it is handed.
template <typename T, typename Field>
OptionRow value_option(std::string group, std::string name, const ValueForm<T>& form, std::string help, Field field) {
    OptionRow row;
    row.group = std::move(group);
    row.name = name;
    row.form = form.name;
    row.help = std::move(help);
    row.set = [name, form, field](HostOptions& o, const std::string& text) -> std::string {
        std::optional<T> value = form.read(text);
        if (!value) return name + " needs " + form.needs + (text.empty() ? "" : ", not '" + text + "'");
        field(o) = std::move(*value);
        return {};
    };
    row.show = [form, field](const HostOptions& o) { return form.show(field(o)); };
    return row;
}

// A flag: given alone it is on; a settings file (or --NAME=VALUE) says yes or no.
OptionRow flag_option(std::string group, std::string name, std::string help, bool HostOptions::*field) {
    OptionRow row;
    row.group = std::move(group);
    row.name = name;
    row.help = std::move(help);
    row.set = [field, name](HostOptions& o, const std::string& value) {
        const auto on = parse_yes_no(value.empty() ? "yes" : value);
        if (!on) return name + " takes yes or no, not '" + value + "'";
        o.*field = *on;
        return std::string();
    };
    row.show = [field](const HostOptions& o) { return std::string(o.*field ? "yes" : "no"); };
    return row;
}

// An option that may be given more than once, each value adding to what the earlier ones gave.
OptionRow list_option(std::string group, std::string name, std::string form, std::string help,
                      std::function<std::string(HostOptions&, const std::string&)> add) {
    OptionRow row;
    row.group = std::move(group);
    row.name = std::move(name);
    row.form = std::move(form);
    row.help = std::move(help);
    row.set = std::move(add);
    return row;
}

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

constexpr std::pair<const char*, Scaling> scaling_names[] = {
    {"sharp", Scaling::sharp}, {"nearest", Scaling::nearest}, {"linear", Scaling::linear}};

std::string mix_rate() { return std::to_string(mix_rate_hz) + " Hz"; }

// What --help says after a group's options.
std::string group_note(const std::string& group) {
    if (group != cards_group) return {};
    return "The PC speaker is always heard. In the window the sound plays on the audio device at " + mix_rate() +
           ", about 55 ms behind the picture.";
}

const char* const program_description =
    "Runs the Korvax intro on its own emulated PC: a VGA, a BIOS, DOS, the timer chips and a sound card. The intro "
    "asks which sound card to use, then plays from the data files KORVAX.001 to KORVAX.005 in the DOS current "
    "directory.";

const char* const help_footer =
    "Without --headless the intro runs in a window. Its keys, which the program never sees: Alt+Enter or F11 "
    "toggles fullscreen; F8 shows or hides the x-ray panel; F9 starts and stops a recording and F12 saves a "
    "screenshot of what is shown, both into $XDG_DATA_HOME/korvax/captures (~/.local/share/korvax/captures by "
    "default); Pause stops the emulated PC until it is pressed again, and while it is held . steps a refresh and "
    "Shift+. to the next picture; Ctrl+Left and Ctrl+Right seek 5 s back or forward (30 s with Shift), Ctrl+Home "
    "to power-on; Ctrl+Down and Ctrl+Up halve and double the speed (1/8 to 8), Ctrl+Shift+Up back to 1; Ctrl+- "
    "and Ctrl+= (or Ctrl++) lower and raise the volume, Ctrl+M mutes it. Closing the window, SIGINT or SIGTERM "
    "ends the run. The console dialog can be answered in the window, on standard input or with --setup.\n"
    "Settings: $XDG_CONFIG_HOME/korvax/korvax.conf (~/.config/korvax/korvax.conf by default) or --config FILE, "
    "lines of name = value with the long options' names (yes or no for a flag); the command line overrides them.\n"
    "Exit status: the program's own (0 after the normal end, 1 after a setup, sound or loading failure), 1 when "
    "no data files are found, 2 for bad options or settings, 3 when a headless run reaches its time limit, 69 when "
    "no window can be opened, 70 when the emulated PC stops on a fault, 73 when the per-user folder cannot be made "
    "or written, 74 when an output asked for (--wav, --screenshot, --frames, --frame-log, --video, the console's "
    "text on standard output) could not be written completely, 130 and 143 after SIGINT and SIGTERM. See korvax(6) "
    "for more.";

void add_host_options(std::vector<OptionRow>& rows) {
    const std::string range = std::string(" from 0 to ") + max_option_seconds_text;
    const ValueForm<double> seconds{"SECS", "a number of seconds" + range,
                                    [](const std::string& text) { return parse_seconds(text); }, show_seconds};
    const ValueForm<double> limit{"SECS",
                                  std::string("a number of seconds above 0, at most ") + max_option_seconds_text,
                                  [](const std::string& text) { return parse_seconds(text, true); }, show_seconds};
    rows.push_back(flag_option(host_group, "--help", "show this text and exit", &HostOptions::help));
    rows.back().short_name = "-h";
    rows.back().in_settings = false;
    rows.push_back(value_option(
        host_group, "--config", path_form("FILE", "a file name"),
        "read the settings from FILE, not from $XDG_CONFIG_HOME/korvax/korvax.conf "
        "(~/.config/korvax/korvax.conf by default); the command line overrides them",
        [](auto& o) -> auto& { return o.config_file; }));
    rows.back().help_gives_default = false;
    rows.back().in_settings = false;
    rows.push_back(flag_option(host_group, "--print-config",
                               "print the settings in force, as name = value lines of a settings file, and exit",
                               &HostOptions::print_config));
    rows.back().in_settings = false;
    rows.push_back(flag_option(host_group, "--headless",
                               "run with no window and no audio device, on a virtual clock that moves only while the "
                               "program waits; the same input gives the same output, byte for byte",
                               &HostOptions::headless));
    rows.push_back(flag_option(host_group, "--test-picture",
                               "show a test card (colour bars, a grey ramp, a white frame in mode 13h) instead of "
                               "the intro, until a key",
                               &HostOptions::test_picture));
    rows.push_back(
        flag_option(host_group, "--xray",
                    "show the emulated PC's insides beside the picture: video memory, the DAC, the VGA "
                    "registers written, the timer and interrupts, the sound card's buffer or voices and "
                    "the output levels; in the window and in --screenshot, --frames and --video (the "
                    "picture at 4:3 and the panel, 1280 x 480); F8 in the window turns it on and off at any time",
                    &HostOptions::xray));
    rows.push_back(value_option(
        host_group, "--setup",
        ValueForm<std::string>{"CARD[,RATE]", "", nullptr, [](const std::string& text) { return text; }},
        "answer the intro's sound setup questions as a user would type them for this card as it is wired: CARD is "
        "none, sb, sbpro, sb16 or gus, RATE one of the dialog's rates in Hz (44100 when left out, capped by the "
        "dialog for sb and sbpro); the answers stand in for standard input until they are used up",
        [](auto& o) -> auto& { return o.setup; }));
    // The card and the rate are checked as they are read; whether the card is fitted, once all are.
    rows.back().set = [](HostOptions& o, const std::string& text) {
        pc::SoundCardSettings every_card;
        std::string error;
        if (!setup_answers(text, every_card, error)) return "--" + error;
        o.setup = text;
        return std::string();
    };
    rows.back().help_gives_default = false;
    rows.push_back(list_option(
        host_group, "--keys", "LIST",
        "(headless) keys typed at emulated times, as TIME:KEY[,TIME:KEY...] with TIME in seconds since power-on (0 "
        "to " +
            std::string(max_option_seconds_text) +
            "), for instance 2.5:space,61:esc\nKEY is one of: space esc enter backspace tab up down left right home "
            "end pgup "
            "pgdn insert delete, a letter a-z, a digit 0-9, or f1-f10",
        [](HostOptions& o, const std::string& text) -> std::string {
            std::string error;
            const auto keys = parse_key_script(text, error);
            if (!keys) return "--keys " + error;
            o.keys.insert(o.keys.end(), keys->begin(), keys->end());
            return {};
        }));
    rows.back().show_each = [](const HostOptions& o) {
        std::vector<std::string> entries;
        for (const ScriptedKey& key : o.keys)
            entries.push_back(show_seconds(ps_to_seconds(key.at_ps)) + ":" + key_name(key.key_word));
        return entries;
    };
    rows.push_back(value_option(
        host_group, "--idle-escape", seconds,
        "(headless) when the program waits for a key and the key list is used up, Escape is typed after this many "
        "seconds of emulated time, 0 to " +
            std::string(max_option_seconds_text) + " (0: never)",
        [](auto& o) -> auto& { return o.idle_escape_seconds; }));
    rows.push_back(value_option(
        host_group, "--start-at", seconds,
        "run the PC unseen from power-on to this many seconds of emulated time, then show, play and write the "
        "outputs from there (--wav, --video, --frames and --frame-log begin there; --keys and --screenshot times "
        "stay counted from power-on); the dialog before it needs its answers from --setup, standard input or "
        "--replay",
        [](auto& o) -> auto& { return o.start_at_seconds; }));
    rows.back().in_settings = false;
    rows.push_back(value_option(
        host_group, "--time-limit", limit,
        "(headless) stop the run once emulated time reaches this many seconds, above 0 and at most " +
            std::string(max_option_seconds_text) + ", so that every headless run ends by itself",
        [](auto& o) -> auto& { return o.time_limit_seconds; }));
    rows.back().set = [set = rows.back().set](HostOptions& o, const std::string& text) {
        std::string error = set(o, text);
        o.time_limit_given = error.empty();
        return error;
    };
}

void add_card_options(std::vector<OptionRow>& rows) {
    const ValueForm<pc::SoundBlasterModel> model{"MODEL", blaster_model_list(false),
                                                 [](const std::string& text) -> std::optional<pc::SoundBlasterModel> {
                                                     for (const BlasterModelName& m : blaster_models) {
                                                         if (text == m.name) return m.model;
                                                     }
                                                     return std::nullopt;
                                                 },
                                                 [](const pc::SoundBlasterModel& model) -> std::string {
                                                     for (const BlasterModelName& m : blaster_models) {
                                                         if (model == m.model) return m.name;
                                                     }
                                                     return {};
                                                 }};
    const ValueForm<bool> yes_no{"yes|no", "yes or no",
                                 [](const std::string& text) -> std::optional<bool> {
                                     if (text == "yes" || text == "no") return text == "yes";
                                     return std::nullopt;
                                 },
                                 [](const bool& yes) -> std::string { return yes ? "yes" : "no"; }};
    const ValueForm<uint16_t> port{"HEX", "a port from " + port_range() + " (hexadecimal)", parse_card_port, show_hex};
    const ValueForm<uint8_t> irq{"N", "an interrupt line " + choice_list(irqs),
                                 [](const std::string& text) { return parse_choice(text, irqs); }, show_decimal};
    const ValueForm<uint8_t> dma{"N", "a DMA channel " + choice_list(dma_channels),
                                 [](const std::string& text) { return parse_choice(text, dma_channels); },
                                 show_decimal};

    rows.push_back(value_option(
        cards_group, "--sound-blaster", model, blaster_model_list(true),
        [](auto& o) -> auto& { return o.sound_cards.sound_blaster; }));
    rows.push_back(value_option(
        cards_group, "--sb-port", port, "its I/O port, " + port_range(),
        [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.io_port; }));
    rows.push_back(value_option(
        cards_group, "--sb-irq", irq, "its interrupt line: " + choice_list(irqs),
        [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.irq; }));
    rows.push_back(value_option(
        cards_group, "--sb-dma", dma, "its DMA channel: " + choice_list(dma_channels),
        [](auto& o) -> auto& { return o.sound_cards.sound_blaster_wiring.dma_channel; }));
    rows.push_back(value_option(
        cards_group, "--ultrasound", yes_no, "a Gravis Ultrasound with 1 MiB of memory",
        [](auto& o) -> auto& { return o.sound_cards.ultrasound; }));
    rows.push_back(value_option(
        cards_group, "--gus-port", port, "its I/O port, not the Sound Blaster's",
        [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.io_port; }));
    rows.push_back(value_option(
        cards_group, "--gus-irq", irq, "its interrupt line",
        [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.irq; }));
    rows.push_back(value_option(
        cards_group, "--gus-dma", dma, "its DMA channel, which the intro's sound kit does not use",
        [](auto& o) -> auto& { return o.sound_cards.ultrasound_wiring.dma_channel; }));
}

void add_capture_options(std::vector<OptionRow>& rows) {
    rows.push_back(value_option(
        audio_capture_group, "--wav", path_form("FILE", "a file name"),
        "write what is heard (the card and the speaker, mixed at " + mix_rate() +
            ", 16-bit stereo) to FILE; headless, the same input gives the same file, sample "
            "for sample",
        [](auto& o) -> auto& { return o.wav_file; }));
    rows.push_back(flag_option(audio_capture_group, "--audio-stats",
                               "(window) at the end, say on standard error how the audio device fared: frames "
                               "played, underruns and the frames of silence played for them, frames dropped, how far "
                               "behind the sound was, and how fast the device's clock ran against the machine's",
                               &HostOptions::audio_stats));
    rows.push_back(value_option(
        capture_group, "--frame-log", path_form("FILE", "a file name"),
        "one line per frame: its number, the emulated time in milliseconds, width, height, a "
        "64-bit hash of its RGB pixels (xxHash's XXH3, hexadecimal), the display start address "
        "(hexadecimal) and the pel panning",
        [](auto& o) -> auto& { return o.capture.frame_log; }));
    rows.push_back(list_option(capture_group, "--screenshot", "TIME:FILE.png",
                               "save the frame on screen at TIME seconds of emulated time (0 to " +
                                   std::string(max_option_seconds_text) + "); may be given more than once",
                               [](HostOptions& o, const std::string& text) {
                                   ScheduledScreenshot shot;
                                   std::string error;
                                   if (parse_screenshot(text, shot, error)) o.capture.screenshots.push_back(shot);
                                   return error;
                               }));
    rows.back().show_each = [](const HostOptions& o) {
        std::vector<std::string> entries;
        for (const ScheduledScreenshot& shot : o.capture.screenshots) {
            entries.push_back(show_seconds(ps_to_seconds(shot.at_ps)) + ":" + shot.file.string());
        }
        return entries;
    };
    rows.push_back(value_option(
        capture_group, "--frames", path_form("DIR", "a folder name"),
        "save every frame as DIR/frame-NNNNNN.png, compressed for speed; a frame the same as the one before is a "
        "hard link to its file (a copy where links cannot be made)",
        [](auto& o) -> auto& { return o.capture.frames_dir; }));
    const ValueForm<std::optional<Aspect>> aspect{
        "4:3|native", "4:3 or native",
        [](const std::string& text) -> std::optional<std::optional<Aspect>> {
            if (text == "4:3") return std::make_optional(Aspect::four_by_three);
            if (text == "native") return std::make_optional(Aspect::native);
            return std::nullopt;
        },
        [](const std::optional<Aspect>& a) {
            return !a ? std::string() : *a == Aspect::native ? std::string("native") : std::string("4:3");
        }};
    rows.push_back(value_option(
        capture_group, "--aspect", aspect,
        "the shape of --screenshot, --frames and F12's pictures: 4:3 as a monitor shows them (the mode's width, "
        "its height stretched with --scaling), or native, the mode's own pixels (default: native headless, 4:3 "
        "in the window)",
        [](auto& o) -> auto& { return o.aspect; }));
    rows.back().help_gives_default = false;
}

void add_window_options(std::vector<OptionRow>& rows) {
    rows.push_back(flag_option(window_group, "--fullscreen", "start fullscreen (Alt+Enter or F11 toggles it)",
                               &HostOptions::fullscreen));
    const ValueForm<int> scale{"N", "a whole number from 1 to " + std::to_string(max_window_scale),
                               [](const std::string& text) -> std::optional<int> {
                                   const auto value = parse_unsigned(text);
                                   if (!value || *value < 1 || *value > max_window_scale) return std::nullopt;
                                   return static_cast<int>(*value);
                               },
                               [](const int& n) { return n == 0 ? std::string() : std::to_string(n); }};
    rows.push_back(value_option(
        window_group, "--window-scale", scale,
        "open the window at N times 320 x 240 (default: the largest that fits the screen)",
        [](auto& o) -> auto& { return o.window_scale; }));
    rows.back().help_gives_default = false;
    const ValueForm<Scaling> scaling{"sharp|nearest|linear", "sharp, nearest or linear",
                                     [](const std::string& text) -> std::optional<Scaling> {
                                         for (const auto& [name, value] : scaling_names) {
                                             if (text == name) return value;
                                         }
                                         return std::nullopt;
                                     },
                                     [](const Scaling& value) {
                                         for (const auto& [name, v] : scaling_names) {
                                             if (v == value) return std::string(name);
                                         }
                                         return std::string();
                                     }};
    rows.push_back(value_option(
        window_group, "--scaling", scaling,
        "how the picture is enlarged: sharp (each pixel repeated a whole number of times, then smoothed to fit), "
        "nearest (each pixel repeated as often as it falls) or linear (smoothed throughout)",
        [](auto& o) -> auto& { return o.scaling; }));
    const ValueForm<uint32_t> percent{"0-100", "a level from 0 to 100",
                                      [](const std::string& text) -> std::optional<uint32_t> {
                                          const auto value = parse_unsigned(text);
                                          if (!value || *value > 100) return std::nullopt;
                                          return value;
                                      },
                                      show_decimal};
    rows.push_back(value_option(
        window_group, "--volume", percent,
        "the level of everything heard, in percent of its full level, on the audio device and in --wav "
        "(Ctrl+- and Ctrl+= change it in the window)",
        [](auto& o) -> auto& { return o.volume_percent; }));
}

void add_video_options(std::vector<OptionRow>& rows) {
    const ValueForm<std::optional<int>> crf{
        "CRF", "a number from 0 to 63",
        [](const std::string& text) -> std::optional<std::optional<int>> {
            const auto value = parse_unsigned(text);
            if (!value || *value > 63) return std::nullopt;
            return std::make_optional(static_cast<int>(*value));
        },
        [](const std::optional<int>& value) { return value ? std::to_string(*value) : std::string(); }};
    const ValueForm<int> fps{"N", "a number of frames a second from 1 to 240",
                             [](const std::string& text) -> std::optional<int> {
                                 const auto value = parse_unsigned(text);
                                 if (!value || *value < 1 || *value > 240) return std::nullopt;
                                 return static_cast<int>(*value);
                             },
                             [](const int& value) { return std::to_string(value); }};
    const ValueForm<VideoSize> size{"WxH",
                                    "a width and a height, both even, from 16x16 to 7680x4320 (such as 1440x1080)",
                                    parse_video_size, show_video_size};
    const auto& mp4 = window_video_format();
    rows.push_back(value_option(
        video_group, "--video", path_form("FILE", "a file name"),
        "write what is shown and heard to a video file, its kind chosen by the name: " + video_format_list() +
            "; headless from power-on to the end of the run, in the window from the start until F9",
        [](auto& o) -> auto& { return o.video.file; }));
    rows.push_back(value_option(
        video_group, "--video-quality", crf,
        "the encoder's constant rate factor, lower is better: up to " + std::to_string(mp4.worst_quality) +
            " for .mp4 (default " + std::to_string(mp4.default_quality) + "), up to 63 for .webm (default 31)",
        [](auto& o) -> auto& { return o.video.quality; }));
    rows.push_back(value_option(
        video_group, "--video-fps", fps, "frames a second, each the picture on the screen at its time",
        [](auto& o) -> auto& { return o.video.fps; }));
    rows.push_back(value_option(
        video_group, "--video-size", size,
        "the frame's size: every mode's picture fills its largest 4:3 part, each pixel enlarged a whole number of "
        "times, then smoothed to fit; with --xray the picture and its panel fill the largest 8:3 part (default "
        "2560x960 then)",
        [](auto& o) -> auto& { return o.video.size; }));
    rows.back().set = [set = rows.back().set](HostOptions& o, const std::string& text) {
        std::string error = set(o, text);
        o.video.size_given = error.empty();
        return error;
    };
    rows.push_back(value_option(
        video_group, "--video-hold",
        ValueForm<double>{"SECS", "a number of seconds from 0 to " + std::string(max_option_seconds_text),
                          [](const std::string& text) { return parse_seconds(text); }, show_seconds},
        "(headless) after the run's end, the video keeps the screen as the program left "
        "it for this long, in silence",
        [](auto& o) -> auto& { return o.video.hold_seconds; }));
}

void add_machine_options(std::vector<OptionRow>& rows) {
    constexpr uint32_t max_kib = pc::memory_map::max_far_heap_bytes / 1024;
    const ValueForm<uint32_t> kib{"KIB", "a size in KiB from 0 to " + std::to_string(max_kib),
                                  [](const std::string& text) -> std::optional<uint32_t> {
                                      const auto value = parse_unsigned(text);
                                      if (!value || *value > max_kib) return std::nullopt;
                                      return value;
                                  },
                                  show_decimal};
    // An empty name would stand for no --dir at all.
    const ValueForm<std::string> folder{"DIR", "a folder that exists",
                                        [](const std::string& text) -> std::optional<std::string> {
                                            std::error_code error;
                                            if (text.empty() || !std::filesystem::is_directory(text, error)) {
                                                return std::nullopt;
                                            }
                                            return text;
                                        },
                                        [](const std::string& text) { return text; }};
    const std::string time_form = "\"YYYY-MM-DD HH:MM:SS\"";
    const ValueForm<std::optional<pc::CivilTime>> time{
        time_form, "a date and time as " + time_form,
        [](const std::string& text) -> std::optional<std::optional<pc::CivilTime>> {
            const auto time = pc::parse_civil_time(text);
            if (!time) return std::nullopt;
            return std::make_optional(time);
        },
        [](const std::optional<pc::CivilTime>& time) { return time ? pc::format_civil_time(*time) : std::string(); }};

    rows.push_back(value_option(
        machine_group, "--far-heap", kib,
        "free conventional memory for the far heap, in KiB, from 0 to " + std::to_string(max_kib),
        [](auto& o) -> auto& { return o.far_heap_kib; }));
    rows.push_back(value_option(
        machine_group, "--dir", folder,
        "the folder that is the DOS current directory; nothing outside it is read or written (default: the "
        "folder korvax is started in when it holds a data file, otherwise the per-user folder "
        "$XDG_DATA_HOME/korvax, ~/.local/share/korvax by default, with a copy of the data files installed with "
        "korvax)",
        [](auto& o) -> auto& { return o.directory; }));
    rows.back().help_gives_default = false;
    rows.push_back(value_option(
        machine_group, "--rtc", time,
        "what the battery-backed clock reads at power-on (default: the host's local time; "
        "headless: " +
            pc::format_civil_time(headless_start_time) + "); the host's own clock is never changed",
        [](auto& o) -> auto& { return o.rtc; }));
}

void add_record_options(std::vector<OptionRow>& rows) {
    rows.push_back(value_option(
        record_group, "--record", path_form("FILE", "a file name"),
        "write the run's record to FILE: the settings that shape the PC, the data files' hashes, and every key, "
        "answer and clock jump as the PC takes it; complete when the run is stopped or the window closed too",
        [](auto& o) -> auto& { return o.record_file; }));
    rows.back().in_settings = false;
    rows.push_back(value_option(
        record_group, "--replay", path_form("FILE", "a file name"),
        "run a record again, in the window or headless, with its settings, answers and keys: the same frames and "
        "sound; a key typed in the window ends the replay there and the run goes on live",
        [](auto& o) -> auto& { return o.replay_file; }));
    rows.back().in_settings = false;
    rows.push_back(flag_option(record_group, "--replay-anyway",
                               "replay a record whose data files or settings differ from this run's, with this run's",
                               &HostOptions::replay_anyway));
    rows.back().in_settings = false;
}

std::vector<OptionRow> make_option_table() {
    std::vector<OptionRow> rows;
    add_host_options(rows);
    add_card_options(rows);
    add_window_options(rows);
    add_capture_options(rows);
    add_video_options(rows);
    add_machine_options(rows);
    add_record_options(rows);
    return rows;
}

const OptionRow* find_option(const std::string& name) {
    for (const OptionRow& row : option_table()) {
        if (row.name == name || (!row.short_name.empty() && row.short_name == name)) return &row;
    }
    return nullptr;
}

// Parsing the command line.

struct BadValue {
    std::string message;
};

std::string off_name(const OptionRow& row) { return "--no-" + row.name.substr(2); }

// Puts the table into the parser; each value goes into `options` as it is read.
void declare_options(CLI::App& app, HostOptions& options) {
    app.set_help_flag();
    app.allow_extras();  // an unknown argument is said by name after the parse
    const HostOptions defaults;
    for (const OptionRow& row : option_table()) {
        const std::string names = row.short_name.empty() ? row.name : row.short_name + "," + row.name;
        CLI::Option* option = nullptr;
        if (row.is_flag()) {
            option = app.add_flag_callback(names, [&row, &options] { row.set(options, {}); });
            // --NAME=no, as a settings file can say it, to override the file.
            if (row.in_settings) {
                app.add_flag_callback(off_name(row), [&row, &options] { row.set(options, "no"); })
                    ->group("")
                    ->trigger_on_parse();
            }
        } else {
            option = app.add_option(names, [&row, &options](const CLI::results_t& values) {
                for (const std::string& value : values) {
                    if (std::string error = row.set(options, value); !error.empty()) throw BadValue{error};
                }
                return true;
            });
            option->type_name(row.form)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            if (row.help_gives_default && row.show) option->default_str(row.show(defaults));
        }
        // Values are taken in the order given, so that a later one overrides and the first bad one is said.
        option->description(row.help)->group(row.group)->trigger_on_parse();
    }
}

// "--name=value" taken apart into "--name" and "value", so that an empty
// value is a value; a flag given yes or no is itself or its --no- form, and
// refused any other value. The argument after an option that takes a value
// is that value, whatever it looks like.
std::string separate_inline_values(const std::vector<std::string>& arguments, std::vector<std::string>& separated) {
    bool is_value = false;
    for (const std::string& argument : arguments) {
        const size_t equals = argument.find('=');
        const OptionRow* row = !is_value && argument.starts_with("--") && equals != std::string::npos
                                   ? find_option(argument.substr(0, equals))
                                   : nullptr;
        if (row == nullptr) {
            const OptionRow* named = is_value ? nullptr : find_option(argument);
            is_value = named != nullptr && !named->form.empty();
            separated.push_back(argument);
            continue;
        }
        if (row->is_flag()) {
            const auto on = parse_yes_no(argument.substr(equals + 1));
            if (!row->in_settings) return row->name + " takes no value";
            if (!on) return row->name + " takes yes or no, not '" + argument.substr(equals + 1) + "'";
            separated.push_back(*on ? row->name : off_name(*row));
            continue;
        }
        separated.push_back(row->name);
        separated.push_back(argument.substr(equals + 1));
    }
    return {};
}

std::string read_command_line(const std::vector<std::string>& arguments, HostOptions& options) {
    std::vector<std::string> separated;
    if (std::string error = separate_inline_values(arguments, separated); !error.empty()) return error;
    CLI::App app;
    declare_options(app, options);
    std::vector<std::string> reversed(separated.rbegin(), separated.rend());
    try {
        app.parse(reversed);
    } catch (const BadValue& bad) {
        return bad.message;
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // Every option takes the argument after it, so only the last can go without.
        const OptionRow* row = find_option(separated.back());
        return row != nullptr ? row->name + " needs a value" : mismatch.what();
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty()) return "unknown option '" + unknown.front() + "'";
    return {};
}

// Rules between options.
std::string check_rules(const HostOptions& o) {
    if (!o.replay_file.empty() && !o.setup.empty()) return "--setup and --replay: the record holds the answers";
    if (!o.replay_file.empty() && !o.keys.empty()) return "--keys and --replay: the record holds the keys";
    const pc::SoundCardSettings& cards = o.sound_cards;
    if (cards.sound_blaster != pc::SoundBlasterModel::none && cards.ultrasound &&
        cards.sound_blaster_wiring.io_port == cards.ultrasound_wiring.io_port) {
        return "the Sound Blaster and the Gravis Ultrasound cannot both be at port " +
               show_hex(cards.sound_blaster_wiring.io_port);
    }
    // An unknown extension is said when the video is opened, as the failed output it is.
    const VideoFormat* video = o.video.file.empty() ? &window_video_format() : video_format_for(o.video.file);
    if (o.video.quality && video != nullptr) {
        if (video->lossless()) return std::string("--video-quality has no meaning for a lossless ") + video->extension;
        if (*o.video.quality < video->best_quality || *o.video.quality > video->worst_quality) {
            return "--video-quality for " + std::string(video->extension) + " is from " +
                   std::to_string(video->best_quality) + " to " + std::to_string(video->worst_quality) + ", not " +
                   std::to_string(*o.video.quality);
        }
    }
    return {};
}

// --setup answers for the cards as every other option has fitted them.
std::string settle_setup_answers(HostOptions& o) {
    o.setup_answers.clear();
    if (o.setup.empty()) return {};
    std::string error;
    const auto answers = setup_answers(o.setup, o.sound_cards, error);
    if (!answers) return "--" + error;
    o.setup_answers = *answers;
    return {};
}

// --help.

// Lines of at most `width` characters, broken at spaces; a newline in the text starts a new line.
std::string wrap(const std::string& text, size_t width) {
    std::string wrapped;
    std::istringstream paragraphs(text);
    std::string paragraph;
    for (bool first = true; std::getline(paragraphs, paragraph); first = false) {
        if (!first) wrapped += '\n';
        std::istringstream words(paragraph);
        std::string word;
        size_t column = 0;
        while (words >> word) {
            if (column > 0 && column + 1 + word.size() > width) {
                wrapped += '\n';
                column = 0;
            } else if (column > 0) {
                wrapped += ' ';
                ++column;
            }
            wrapped += word;
            column += word.size();
        }
    }
    return wrapped;
}

class HelpLayout : public CLI::Formatter {
public:
    HelpLayout() { column_width(help_option_column); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return "Usage: " + name + " [OPTION]...\n" + wrap(app->get_description(), help_width) + "\n\n" +
               make_groups(app, mode) + "\n" + wrap(app->get_footer(), help_width) + "\n";
    }

    std::string make_group(std::string group, bool, std::vector<const CLI::Option*> options) const override {
        std::string text = wrap(group + ":", help_width) + "\n";
        for (const CLI::Option* option : options) text += make_option(option, false);
        if (const std::string note = group_note(group); !note.empty()) text += wrap(note, help_width) + "\n";
        return text;
    }

    std::string make_option_name(const CLI::Option* option, bool) const override {
        std::string names = option->get_name(false, true);
        if (const size_t comma = names.find(','); comma != std::string::npos) names.insert(comma + 1, " ");
        return names;
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_type_name().empty() ? "" : " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::string text = option->get_description();
        if (!option->get_default_str().empty()) text += " (default " + option->get_default_str() + ")";
        return wrap(text, help_width - get_column_width());
    }
};

}  // namespace

const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = make_option_table();
    return table;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> keys;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            error = "entry '" + entry + "' needs the form TIME:KEY (for instance 2.5:space)";
            return std::nullopt;
        }
        const auto seconds = parse_seconds(entry.substr(0, colon));
        if (!seconds) {
            error = "entry '" + entry + "' does not start with a time in seconds from 0 to " + max_option_seconds_text;
            return std::nullopt;
        }
        const auto word = pc::key_word_for_name(entry.substr(colon + 1));
        if (!word) {
            error = "entry '" + entry + "' names no key this host knows (see --help)";
            return std::nullopt;
        }
        keys.push_back({seconds_to_ps(*seconds), *word});
    }
    if (keys.empty()) {
        error = "needs at least one TIME:KEY entry";
        return std::nullopt;
    }
    return keys;
}

ParseResult parse_arguments_only(const std::vector<std::string>& arguments) {
    ParseResult result;
    result.error = read_command_line(arguments, result.options);
    return result;
}

ParseResult parse_options(const std::vector<std::string>& arguments) {
    ParseResult result;
    result.error = read_command_line(arguments, result.options);
    if (result.error.empty()) result.error = check_rules(result.options);
    if (result.error.empty()) result.error = settle_setup_answers(result.options);
    return result;
}

CaptureOptions capture_options(const HostOptions& o) {
    CaptureOptions capture = o.capture;
    capture.aspect = o.saved_aspect();
    capture.scaling = o.scaling;
    return capture;
}

pc::MachineSettings machine_settings(const HostOptions& o) {
    pc::MachineSettings s;
    s.far_heap_bytes = o.far_heap_kib * 1024;
    s.dos_directory = o.directory;
    s.start_time = o.rtc.value_or(o.headless ? headless_start_time : pc::host_local_time());
    s.sound_cards = o.sound_cards;
    // A replay types Escape where the recorded run did, in the window too.
    if (o.headless || o.replay != nullptr) s.idle_escape_ps = seconds_to_ps(o.idle_escape_seconds);
    if (o.headless) s.time_limit_ps = seconds_to_ps(o.time_limit_seconds);
    return s;
}

std::string help_text() {
    HostOptions unused;
    CLI::App app(program_description, "korvax");
    declare_options(app, unused);
    app.footer(help_footer);
    app.formatter(std::make_shared<HelpLayout>());
    return app.help();
}

}  // namespace host
