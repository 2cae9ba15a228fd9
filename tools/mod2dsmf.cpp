// mod2dsmf: a ProTracker module into the kit's RIFF "DSMF" module format.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_file.h"
#include "common/output_writer.h"
#include "common/version.h"
#include "tools/mod_convert.h"

namespace {
// The figures here repeat rules kept in code: 16-255 is checked in main, while the balances 64 and
// 192 and the limit of 65535 bytes are constants in mod_convert.cpp. A change to one needs the
// other.
constexpr std::string_view help_text =
    "Usage: mod2dsmf [--pan hard|soft] [--clock amiga|pc] [--timing auto|cia|vblank] [--amplification N]\n"
    "                IN.mod OUT\n"
    "Converts a ProTracker module (M.K., M!K!, FLT4, or 4 to 16 channels as xCHN or xxCH), or an\n"
    "untagged 15-sample Soundtracker module, into a RIFF \"DSMF\" module, and names whatever the\n"
    "format cannot carry as it was.\n"
    "\n"
    "  --pan hard           Amiga panning: channels 1 and 4 of each four fully left, 2 and 3 fully right\n"
    "  --pan soft           (default) the same sides at balance 64 and 192 of 0-255\n"
    "  --clock amiga        (default) play at the pitch of a PAL Amiga (its periods count 3546895 Hz):\n"
    "                       each instrument's rate is lowered by that clock's 15.8 cents against the kit's\n"
    "  --clock pc           take the periods on the kit's 3579364 Hz clock, 15.8 cents sharp of the Amiga\n"
    "  --timing cia         F20-FFF set the tempo, as ProTracker reads them\n"
    "  --timing vblank      F20-FFF set the speed, as trackers of 50 ticks a second read them;\n"
    "                       such speeds are written as a speed and a tempo of the same row length\n"
    "  --timing auto        (default) vblank for a Soundtracker module, and for a module that sets\n"
    "                       speeds of 32 and up, never a speed and a tempo on one row, and plays\n"
    "                       10 minutes or more read as CIA but less read as vblank; else cia\n"
    "  --amplification N    the mixer gain in the song header, 16-255 (default 32)\n"
    "\n"
    "A sample longer than 65535 bytes is kept at a half (or less) of its rate: the intro's module\n"
    "loader reads at most 65535 bytes of one instrument.\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "OUT is written as OUT.partial and put in place when complete. Exit status: 0, 1 when\n"
    "the module cannot be read or converted, 2 for bad arguments, 74 when OUT cannot be written.\n";

// Returns the exit status, so that main can report the mistake and leave in one statement.
int usage_error(const std::string& message) {
    std::cerr << "mod2dsmf: " << message << "\n(mod2dsmf --help shows the usage)\n";
    return 2;
}
}  // namespace

// All arguments are read before a file is touched, so a mistake in the last one still leaves OUT
// as it was. --help and --version answer as soon as they are met, even when a wrong argument
// follows.
int main(int argc, char** argv) {
    korvax::mod_convert::Options options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help_text;
            return 0;
        }
        if (arg == "--version") return common::print_version("mod2dsmf");
        // The argument after one of these is its value whatever it looks like: --pan --clock is
        // refused as a bad value for --pan, not as a missing one. An option given twice keeps its
        // last value.
        if (arg == "--pan" || arg == "--clock" || arg == "--timing" || arg == "--amplification") {
            if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--pan") {
                if (value != "hard" && value != "soft") return usage_error("--pan takes hard or soft, not " + value);
                options.panning =
                    value == "hard" ? korvax::mod_convert::Panning::hard : korvax::mod_convert::Panning::soft;
            } else if (arg == "--timing") {
                if (value != "auto" && value != "cia" && value != "vblank") {
                    return usage_error("--timing takes auto, cia or vblank, not " + value);
                }
                // The value is one of three by now, so the last branch can only mean vblank.
                options.timing = value == "auto"  ? korvax::mod_convert::Timing::automatic
                                 : value == "cia" ? korvax::mod_convert::Timing::cia
                                                  : korvax::mod_convert::Timing::vblank;
            } else if (arg == "--clock") {
                if (value != "amiga" && value != "pc") return usage_error("--clock takes amiga or pc, not " + value);
                options.clock = value == "amiga" ? soundkit::Clock::amiga : soundkit::Clock::pc;
            } else {
                // strtol stops at the first character it cannot use, so end must stand on the
                // closing zero: 32x is refused. An empty value reads as 0 and fails the lower
                // bound, and a number too big for a long comes back as its limit and fails the
                // upper one.
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || n < 16 || n > 255) return usage_error("--amplification takes 16 to 255");
                options.amplification = static_cast<int>(n);
            }
            continue;
        }
        // A lone dash goes through as a file name. Nothing ends the options early, so a file whose
        // name starts with a dash has to be given as ./-name.
        if (arg.starts_with("-") && arg.size() > 1) return usage_error("unknown option " + std::string(arg));
        files.emplace_back(arg);
    }
    if (files.size() != 2) return usage_error("give one module to read and one file to write");

    std::string error;
    const std::optional<std::vector<uint8_t>> mod = common::read_input_file(files[0], error);
    if (!mod) {
        std::cerr << "mod2dsmf: cannot read " << files[0] << ": " << error << "\n";
        return 1;
    }
    // The conversion runs wholly in memory, so a module that is refused never gets as far as
    // touching OUT.
    const korvax::mod_convert::Result result = korvax::mod_convert::convert(*mod, options);
    if (!result.ok) {
        std::cerr << "mod2dsmf: " << files[0] << ": " << result.error << "\n";
        return 1;
    }
    // These are notes, not failures: they go to standard error and leave the exit status at 0.
    for (const std::string& change : result.changes) std::cerr << "mod2dsmf: " << files[0] << ": " << change << "\n";
    // Both calls come before the write, since a partial file can exist only from then on.
    common::set_output_program_name("mod2dsmf");
    common::remove_partials_on_signals();
    if (std::string error; !common::write_output_file(files[1], result.module, error)) {
        std::cerr << "mod2dsmf: cannot write " << files[1] << ": " << error << "\n";
        return 74;  // sysexits' EX_IOERR
    }
    return 0;
}
