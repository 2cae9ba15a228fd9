/*
 * Turns command-line words into a HostOptions, and that into the settings the emulated PC is built
 * with. parse_options walks the arguments once and stops at the first mistake, so its caller must
 * look at the result's error before using the options, which may be half filled. The helpers that
 * return an optional in the unnamed namespace only accept or refuse a text; their callers word the
 * message. machine_settings then converts units for the PC. help_text repeats ranges and defaults
 * in prose, so a change to a parser needs one there too.
 */
#include "host/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pc/chips/keyboard.h"
#include "pc/core/clock.h"

namespace host {

namespace {
// Takes the whole text or nothing: "2.5" gives 2.5, while "2.5s" and "-1" give nullopt. stod
// throws for text with no number and for a number outside double's range; both end in the catch.
std::optional<double> parse_seconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    // stod stops at the first character it cannot use, so `used` below the size means trailing
    // text: "2.5s" uses 3 of 4. It also reads "nan" and "inf". A nan would slip through the two
    // comparisons, both false for it, so isfinite is needed.
    if (used != text.size() || !std::isfinite(value) || value < 0 || value > 1e7) return std::nullopt;
    return value;
}

// Accepts decimal digits only: from_chars skips no leading space and takes no sign for an unsigned
// type. The end pointer must reach the end of the text, which refuses "12x"; empty text and
// 4294967296, one past the largest uint32_t, come back as errors.
std::optional<uint32_t> parse_unsigned(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t to_ps(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)) * pc::ps_per_us; }

// What the dialog offers, and so what a card can be jumpered to.
std::optional<uint16_t> parse_card_port(const std::string& text) {
    // The digits are hexadecimal however they are written: 220, 0x220 and 220h all give 0x220.
    // Prefix and suffix are cut off first, because from_chars would stop at the x or the h and the
    // end check would refuse the text.
    std::string digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
    if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // Leaves eight ports, 0x210 to 0x280. 0x225 lies in the range but is refused, as 0x225 % 0x10
    // is 5. The upper bound also means that the cast to uint16_t loses nothing.
    if (value < 0x210 || value > 0x280 || value % 0x10 != 0) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<uint8_t> parse_card_irq(const std::string& text) {
    const auto value = parse_unsigned(text);
    if (!value) return std::nullopt;
    for (uint32_t irq : {2, 3, 5, 7, 10, 11, 12, 15}) {
        if (*value == irq) return static_cast<uint8_t>(irq);
    }
    return std::nullopt;
}

std::optional<uint8_t> parse_card_dma(const std::string& text) {
    const auto value = parse_unsigned(text);
    if (!value || (*value != 0 && *value != 1 && *value != 3)) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::optional<pc::SoundBlasterModel> parse_blaster_model(const std::string& text) {
    if (text == "sb") return pc::SoundBlasterModel::sound_blaster_2;
    if (text == "sbpro") return pc::SoundBlasterModel::sound_blaster_pro;
    if (text == "sb16") return pc::SoundBlasterModel::sound_blaster_16;
    if (text == "none") return pc::SoundBlasterModel::none;
    return std::nullopt;
}

// The options of one card's wiring: false with the error set when the value is not one of them.
bool parse_wiring(const std::string& name, const std::string& text, pc::CardWiring& wiring, std::string& error) {
    // The end of the name picks the parser, and whatever is neither -port nor -irq is taken for
    // -dma, so only names that passed wiring_option may come here. When the value is refused,
    // `wiring` keeps what it had.
    if (name.ends_with("-port")) {
        const auto port = parse_card_port(text);
        if (!port) error = name + " needs a port from 210 to 280 in steps of 10 (hexadecimal), not '" + text + "'";
        if (port) wiring.io_port = *port;
        return port.has_value();
    }
    if (name.ends_with("-irq")) {
        const auto irq = parse_card_irq(text);
        if (!irq) error = name + " needs an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15, not '" + text + "'";
        if (irq) wiring.irq = *irq;
        return irq.has_value();
    }
    const auto dma = parse_card_dma(text);
    if (!dma) error = name + " needs a DMA channel 0, 1 or 3, not '" + text + "'";
    if (dma) wiring.dma_channel = *dma;
    return dma.has_value();
}

// True for the six names made of --sb- or --gus- and port, irq or dma. Another card or setting
// would also need its case in parse_wiring and in the choice of wiring in parse_options.
bool wiring_option(const std::string& name) {
    for (const char* card : {"--sb-", "--gus-"}) {
        for (const char* what : {"port", "irq", "dma"}) {
            if (name == std::string(card) + what) return true;
        }
    }
    return false;
}
}  // namespace

// Cuts the list at commas and each entry at its first colon: "2.5:space,61:esc" gives two keys, at
// 2.5 and 61 seconds. One bad entry refuses the whole list. An empty entry between two commas
// fails for want of a colon, but a comma at the very end adds no entry, since getline then finds
// nothing more to read.
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> keys;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            error = "key entry '" + entry + "' needs the form TIME:KEY (for instance 2.5:space)";
            return std::nullopt;
        }
        const auto seconds = parse_seconds(entry.substr(0, colon));
        if (!seconds) {
            error = "key entry '" + entry + "' does not start with a time in seconds";
            return std::nullopt;
        }
        const auto word = pc::key_word_for_name(entry.substr(colon + 1));
        if (!word) {
            error = "key entry '" + entry + "' names no key this host knows (see --help)";
            return std::nullopt;
        }
        // Keys stay in the order written; nothing here sorts them by time.
        keys.push_back({to_ps(*seconds), *word});
    }
    // Reached with no keys only for empty text, as any entry that was read has either added a key
    // or returned.
    if (keys.empty()) {
        error = "--keys needs at least one TIME:KEY entry";
        return std::nullopt;
    }
    return keys;
}

// A later option overwrites an earlier one of the same name, except --keys and --screenshot, which
// add to their lists. --help does not end the loop, so a mistake after it is still reported.
ParseResult parse_options(const std::vector<std::string>& arguments) {
    ParseResult result;
    HostOptions& o = result.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inline_value;
        // Splits at the first '=' only, so --dir=a=b has the value a=b. A word without the leading
        // dashes is left whole and ends up as an unknown option.
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Moves `i` past the argument it takes, so a branch must call it once at most. The next
        // argument is taken whatever it looks like, even another option's name. An inline value
        // may be empty, as in --dir=, and still counts as given.
        auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 < arguments.size()) return arguments[++i];
            result.error = name + " needs a value";
            return std::nullopt;
        };
        // False when the option was written with a value, as in --headless=1. The branches do not
        // return on that; the check at the end of the loop body does.
        auto flag = [&]() {
            if (inline_value) result.error = name + " takes no value";
            return !inline_value;
        };

        if (name == "--help" || name == "-h") {
            if (flag()) o.help = true;
        } else if (name == "--headless") {
            if (flag()) o.headless = true;
        } else if (name == "--test-picture") {
            if (flag()) o.test_picture = true;
        } else if (name == "--keys") {
            const auto text = value();
            if (!text) return result;
            auto keys = parse_key_script(*text, result.error);
            if (!keys) return result;
            o.keys.insert(o.keys.end(), keys->begin(), keys->end());
        } else if (name == "--idle-escape" || name == "--time-limit") {
            // Both options are read alike; the conditional below yields a reference to one of the
            // two fields, and the assignment goes there.
            const auto text = value();
            if (!text) return result;
            const auto seconds = parse_seconds(*text);
            if (!seconds) {
                result.error = name + " needs a number of seconds, not '" + *text + "'";
                return result;
            }
            (name == "--idle-escape" ? o.idle_escape_seconds : o.time_limit_seconds) = *seconds;
        } else if (name == "--far-heap") {
            const auto text = value();
            if (!text) return result;
            const auto kib = parse_unsigned(*text);
            const uint32_t max_kib = pc::memory_map::max_far_heap_bytes / 1024;
            // Compared in KiB, before any multiplication, so that the product with 1024 in
            // machine_settings cannot exceed max_far_heap_bytes or wrap around for a size given
            // here.
            if (!kib || *kib > max_kib) {
                result.error = "--far-heap needs a size in KiB from 0 to " + std::to_string(max_kib);
                return result;
            }
            o.far_heap_kib = *kib;
        } else if (name == "--dir") {
            const auto text = value();
            if (!text) return result;
            o.directory = *text;
        } else if (name == "--rtc") {
            const auto text = value();
            if (!text) return result;
            o.rtc = pc::parse_civil_time(*text);
            if (!o.rtc) {
                result.error = "--rtc needs a date and time as \"YYYY-MM-DD HH:MM:SS\", not '" + *text + "'";
                return result;
            }
        } else if (name == "--sound-blaster") {
            const auto text = value();
            if (!text) return result;
            const auto model = parse_blaster_model(*text);
            if (!model) {
                result.error = "--sound-blaster needs sb, sbpro, sb16 or none, not '" + *text + "'";
                return result;
            }
            o.sound_cards.sound_blaster = *model;
        } else if (name == "--ultrasound") {
            const auto text = value();
            if (!text) return result;
            if (*text != "yes" && *text != "no") {
                result.error = "--ultrasound needs yes or no, not '" + *text + "'";
                return result;
            }
            o.sound_cards.ultrasound = *text == "yes";
        } else if (wiring_option(name)) {
            const auto text = value();
            if (!text) return result;
            // The name has passed wiring_option, so one that does not begin with --sb- must begin
            // with --gus-. The reference lets parse_wiring write straight into the options.
            pc::CardWiring& wiring =
                name.starts_with("--sb-") ? o.sound_cards.sound_blaster_wiring : o.sound_cards.ultrasound_wiring;
            if (!parse_wiring(name, *text, wiring, result.error)) return result;
        } else if (name == "--wav") {
            const auto text = value();
            if (!text) return result;
            if (text->empty()) {
                result.error = "--wav needs a file name";
                return result;
            }
            o.wav_file = *text;
        } else if (name == "--audio-stats") {
            if (flag()) o.audio_stats = true;
        } else if (name == "--frame-log" || name == "--frames") {
            const auto text = value();
            if (!text) return result;
            // An empty path means "none" in CaptureOptions, so --frames= would otherwise be
            // accepted and save nothing.
            if (text->empty()) {
                result.error = name + " needs a file or folder name";
                return result;
            }
            (name == "--frame-log" ? o.capture.frame_log : o.capture.frames_dir) = *text;
        } else if (name == "--screenshot") {
            const auto text = value();
            if (!text) return result;
            ScheduledScreenshot shot;
            if (!parse_screenshot(*text, shot, result.error)) return result;
            o.capture.screenshots.push_back(shot);
        } else {
            // Shows the argument as typed, with any =value: value() has not been called on this
            // path, so `i` still points at it.
            result.error = "unknown option '" + arguments[i] + "'";
            return result;
        }
        // Catches the errors that flag() sets, before a later option could replace the message.
        if (!result.error.empty()) return result;
    }
    const pc::SoundCardSettings& cards = o.sound_cards;
    // Checked after the loop because the two ports may come in either order and either may be left
    // at its default: --sb-port 240 alone clashes with an Ultrasound at 240. With one of the cards
    // not fitted, equal ports do no harm and pass.
    if (cards.sound_blaster != pc::SoundBlasterModel::none && cards.ultrasound &&
        cards.sound_blaster_wiring.io_port == cards.ultrasound_wiring.io_port) {
        char port[8];
        std::snprintf(port, sizeof port, "%X", cards.sound_blaster_wiring.io_port);
        result.error = std::string("the Sound Blaster and the Gravis Ultrasound cannot both be at port ") + port;
    }
    return result;
}

// `headless` must already be set as the run will be, since it decides the clock and the limits
// here; run_headless sets it on its own copy before calling.
pc::MachineSettings machine_settings(const HostOptions& o) {
    pc::MachineSettings s;
    s.far_heap_bytes = o.far_heap_kib * 1024;
    s.dos_directory = o.directory;
    // --rtc wins in both kinds of run. Without it a headless run starts from a fixed time, so that
    // its output does not depend on the day it is run, and a windowed one from the host's local
    // time.
    s.start_time = o.rtc.value_or(o.headless ? headless_start_time : pc::host_local_time());
    s.sound_cards = o.sound_cards;
    // In a window these two fields keep the defaults of MachineSettings, and the values parsed for
    // --idle-escape and --time-limit are not passed on.
    if (o.headless) {
        s.idle_escape_ps = to_ps(o.idle_escape_seconds);
        s.time_limit_ps = to_ps(o.time_limit_seconds);
    }
    return s;
}

std::string help_text() {
    // A raw string, printed as it stands: line breaks and spaces count, and a closing parenthesis
    // directly followed by a double quote would end it early. The numbers are typed by hand, such
    // as the 591 KiB that parse_options works out from max_far_heap_bytes, so they have to be kept
    // in step with the code.
    return R"(Usage: korvax [OPTION]...
Runs the Korvax intro on its own emulated PC: a VGA, a BIOS, DOS, the timer
chips and a sound card. The intro asks which sound card to use, then plays
from the data files KORVAX.001 to KORVAX.005 in the DOS current directory.

Host:
  --headless           run with no window and no audio device, on a virtual
                       clock that moves only while the program waits; the same
                       input gives the same output, byte for byte
  --test-picture       show a test card (colour bars, a grey ramp, a white
                       frame in mode 13h) instead of the intro, until a key
  --keys LIST          (headless) keys typed at emulated times, as
                       TIME:KEY[,TIME:KEY...] with TIME in seconds since
                       power-on, for instance 2.5:space,61:esc
                       KEY is one of: space esc enter backspace tab up down
                       left right home end pgup pgdn insert delete, a letter
                       a-z, a digit 0-9, or f1-f10
  --idle-escape SECS   (headless) when the program waits for a key and the
                       key list is used up, Escape is typed after this many
                       seconds of emulated time (default 10)
  --time-limit SECS    (headless) stop the run once emulated time reaches
                       this (default 1800); every headless run ends by itself

Sound cards (fitted in the emulated PC; the intro's dialog must name one as
it is wired, or it gets no answer from it):
  --sound-blaster MODEL
                       sb (a Sound Blaster 2.0: 8-bit mono), sbpro (a Sound
                       Blaster Pro: 8-bit stereo), sb16 (a Sound Blaster 16:
                       16-bit stereo) or none (default sb16)
  --sb-port HEX        its I/O port, 210 to 280 in steps of 10 (default 220)
  --sb-irq N           its interrupt line: 2, 3, 5, 7, 10, 11, 12 or 15
                       (default 5)
  --sb-dma N           its DMA channel: 0, 1 or 3 (default 1)
  --ultrasound yes|no  a Gravis Ultrasound with 1 MiB of memory (default yes)
  --gus-port HEX       its I/O port (default 240)
  --gus-irq N          its interrupt line (default 11)
  --gus-dma N          its DMA channel (default 3; the intro's sound kit
                       does not use it)
The PC speaker is always heard. In the window the sound plays on the audio
device at 48000 Hz, about 50 ms behind the picture.

Audio capture:
  --wav FILE           write what is heard (the card and the speaker, mixed
                       at 48000 Hz, 16-bit stereo) to FILE; headless, the same
                       input gives the same file, sample for sample
  --audio-stats        (window) at the end, say on standard error how the
                       audio device fared: frames played, underruns, and
                       frames of silence played for them

Capture (every frame is the picture the VGA scans out at a vertical retrace):
  --frame-log FILE     one line per frame: its number, the emulated time in
                       milliseconds, width, height, a 64-bit hash of its RGB
                       pixels (FNV-1a, hexadecimal), the display start address
                       (hexadecimal) and the pel panning
  --screenshot TIME:FILE.png
                       save the frame on screen at TIME seconds of emulated
                       time; may be given more than once
  --frames DIR         save every frame as DIR/frame-NNNNNN.png

Machine:
  --far-heap KIB       free conventional memory for the far heap, in KiB
                       (default 560, at most 591)
  --dir DIR            the folder that is the DOS current directory; nothing
                       outside it is read or written (default: the folder
                       korvax is started in when it holds a data file,
                       otherwise the per-user folder $XDG_DATA_HOME/korvax,
                       ~/.local/share/korvax by default, with a copy of the
                       data files installed with korvax)
  --rtc "YYYY-MM-DD HH:MM:SS"
                       what the battery-backed clock reads at power-on
                       (default: the host's local time; headless: 1995-09-01
                       20:00:00); the host's own clock is never changed

  -h, --help           show this text and exit

Without --headless the intro runs in a window: Alt+Enter toggles
fullscreen, closing the window ends the run. The console dialog can be
answered in the window or on standard input. Exit status: the program's own
(0 after the normal end, 1 after a setup, sound or loading failure), 1 when
no data files are found, 2 for bad options, 3 when a headless run reaches
its time limit, 69 when no window can be opened, 70 when the emulated PC
stops on a fault, 73 when the per-user folder cannot be made or written.
See korvax(6) for more.
)";
}

}  // namespace host
