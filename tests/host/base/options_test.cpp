/*
 * Checks how command-line arguments become HostOptions, how machine_settings turns those into the
 * emulated machine's settings, and how wrong arguments are refused. parse_options returns the
 * options together with an error text that is empty on success, so most tests walk a table of
 * argument lists and compare the error or the resulting fields. The wording of the messages is
 * part of what is tested, so changing one means changing it here too. Further tests go through
 * option_table row by row, to hold the help text, the README and the values an option shows
 * against the options that really exist.
 */
#include "host/base/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "pc/core/clock.h"
#include "pc/sound/sound_cards.h"

namespace {

// Times are given in seconds and kept in whole picoseconds. The longest one accepted, 1000000
// seconds, is 10^18 ps and fits a signed 64-bit number, which ends near 9.22 * 10^18.
constexpr int64_t second = pc::ps_per_second;

TEST(HostOptions, KeyScriptsGiveKeysAtEmulatedTimes) {
    std::string error;
    // The times are out of order on purpose: the entries must come back in the order of the
    // script, not sorted by time.
    const auto keys = host::parse_key_script("2.5:space,61:esc,0:F1,1:Up", error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 4u);
    // 2.5 seconds, written with whole numbers so that the expected value has no rounding of its
    // own.
    EXPECT_EQ((*keys)[0].at_ps, 2 * second + second / 2);
    // The low byte is the character, 20h for a space and 1Bh for Esc, and the high byte the key's
    // scan code. F1 and Up have no character, so their low byte is 0.
    EXPECT_EQ((*keys)[0].key_word, 0x3920);
    EXPECT_EQ((*keys)[1].at_ps, 61 * second);
    EXPECT_EQ((*keys)[1].key_word, 0x011B);
    EXPECT_EQ((*keys)[2].key_word, 0x3B00);
    EXPECT_EQ((*keys)[3].key_word, 0x4800);

    // The last case has an empty entry between two good ones: it is refused, not skipped. The
    // empty script has a message of its own, since it has no entry to quote.
    const struct {
        const char* script;
        const char* error;
    } bad[] = {
        {"", "needs at least one TIME:KEY entry"},
        {"space", "entry 'space' needs the form TIME:KEY (for instance 2.5:space)"},
        {"x:space",
         "entry 'x:space' does not start with a time in seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {"-1:space",
         "entry '-1:space' does not start with a time in seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {"2:", "entry '2:' names no key this host knows (see --help)"},
        {"2:hyperspace", "entry '2:hyperspace' names no key this host knows (see --help)"},
        {"1:a,,2:b", "entry '' needs the form TIME:KEY (for instance 2.5:space)"},
    };
    for (const auto& c : bad) {
        // One string serves all the cases, so it is emptied first; otherwise the text of the case
        // before could be taken for this one's.
        error.clear();
        EXPECT_FALSE(host::parse_key_script(c.script, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

TEST(HostOptions, ParseEveryOptionAndRefuseWhatIsWrong) {
    // Mixes the two ways to give a value, "--name=value" and "--name value". --keys is given once
    // in each way, and its entries add up to two keys where a second value of another option would
    // replace the first.
    const auto good =
        host::parse_options({"--headless", "--keys=1:a", "--keys", "2:b", "--idle-escape", "3", "--time-limit=60",
                             "--far-heap", "100", "--dir", "/tmp", "--rtc", "1999-12-31 23:59:50"});
    ASSERT_TRUE(good.error.empty()) << good.error;
    const host::HostOptions& o = good.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.idle_escape_seconds, 3.0);
    EXPECT_EQ(o.time_limit_seconds, 60.0);
    EXPECT_EQ(o.far_heap_kib, 100u);
    EXPECT_EQ(o.directory, "/tmp");
    EXPECT_EQ(o.rtc, (pc::CivilTime{1999, 12, 31, 23, 59, 50}));

    const pc::MachineSettings settings = host::machine_settings(o);
    // 100 KiB times 1024.
    EXPECT_EQ(settings.far_heap_bytes, 102400u);
    EXPECT_EQ(settings.idle_escape_ps, 3 * second);
    EXPECT_EQ(settings.time_limit_ps, 60 * second);

    // Values just past a limit, values of the wrong kind and missing values. 1995 was not a leap
    // year, so its 29 February shows that the date is checked against the calendar and not only
    // for its form.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } bad[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--keys"}, "--keys needs a value"},
        {{"--far-heap", "1000"}, "--far-heap needs a size in KiB from 0 to 591, not '1000'"},
        {{"--far-heap", "-1"}, "--far-heap needs a size in KiB from 0 to 591, not '-1'"},
        {{"--rtc", "1995-02-29 00:00:00"},
         "--rtc needs a date and time as \"YYYY-MM-DD HH:MM:SS\", not '1995-02-29 00:00:00'"},
        {{"--idle-escape", "soon"},
         "--idle-escape needs a number of seconds from 0 to 1000000 (0, or at least 0.000001), not 'soon'"},
        {{"--headless=maybe"}, "--headless takes yes or no, not 'maybe'"},
        {{"extra"}, "unknown option 'extra'"},
    };
    // The error must match as a whole, so a second complaint added to it would fail as well.
    for (const auto& c : bad) EXPECT_EQ(host::parse_options(c.arguments).error, c.error) << c.arguments[0];
}

// Every time of the options is bounded where it is read, so that none
// overflows on its way to picoseconds; a run without a time limit is refused.
TEST(HostOptions, TimesStayWithinTheirBoundsAndATimeLimitIsNeverZero) {
    // The largest time allowed, in each of four options. "1e6" shows that an exponent is accepted
    // and means the same 1000000.
    const auto most = host::parse_options({"--headless", "--time-limit", "1000000", "--idle-escape", "1e6", "--keys",
                                           "1000000:esc", "--screenshot", "1000000:a.png"});
    ASSERT_TRUE(most.error.empty()) << most.error;
    const pc::MachineSettings settings = host::machine_settings(most.options);
    EXPECT_EQ(settings.time_limit_ps, 1'000'000 * second);
    EXPECT_EQ(settings.idle_escape_ps, 1'000'000 * second);
    EXPECT_EQ(most.options.keys.at(0).at_ps, 1'000'000 * second);
    EXPECT_EQ(most.options.capture.screenshots.at(0).at_ps, 1'000'000 * second);
    // The smallest time limit allowed is one microsecond, and it must not be lost on the way to
    // picoseconds.
    EXPECT_EQ(
        host::machine_settings(host::parse_options({"--headless", "--time-limit", "0.000001"}).options).time_limit_ps,
        pc::ps_per_us);
    // Zero is a valid value for these two options; --time-limit refuses it, as the first case of
    // the table below shows.
    EXPECT_TRUE(host::parse_options({"--idle-escape", "0"}).error.empty());
    EXPECT_TRUE(host::parse_options({"--video-hold", "0"}).error.empty());
    // Half a microsecond rounds to one: the least time above 0 that is kept.
    EXPECT_EQ(
        host::machine_settings(host::parse_options({"--headless", "--time-limit", "0.0000005"}).options).time_limit_ps,
        pc::ps_per_us);

    // Cases from both ends of the range. 9.3e6 seconds would be 9.3 * 10^18 ps, more than a signed
    // 64-bit number holds. 0.0000004 seconds is 0.4 microseconds and would round to 0, where the
    // 0.5 accepted above rounds to 1. Infinity is turned away by the same range message.
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } refused[] = {
        {{"--time-limit", "0"}, "--time-limit needs a number of seconds from 0.000001 to 1000000, not '0'"},
        {{"--time-limit", "1000000.5"}, "from 0.000001 to 1000000"},
        {{"--time-limit", "9.3e6"}, "from 0.000001 to 1000000"},
        // Above 0, but 0 once kept to the microsecond: no time limit at all, or "never", unasked for.
        {{"--time-limit", "1e-300"}, "--time-limit needs a number of seconds from 0.000001 to 1000000, not '1e-300'"},
        {{"--time-limit", "0.0000004"}, "from 0.000001 to 1000000"},
        {{"--idle-escape", "1e-9"},
         "--idle-escape needs a number of seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {{"--video-hold", "0.0000001"}, "--video-hold needs a number of seconds from 0 to 1000000 (0, or at least"},
        {{"--keys", "1e-9:esc"}, "does not start with a time in seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {{"--screenshot", "4e-7:a.png"}, "with TIME in seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {{"--idle-escape", "1e300"}, "--idle-escape needs a number of seconds from 0 to 1000000"},
        {{"--idle-escape", "inf"}, "from 0 to 1000000"},
        {{"--keys", "1e7:esc"}, "does not start with a time in seconds from 0 to 1000000 (0, or at least 0.000001)"},
        {{"--screenshot", "9.3e6:a.png"}, "with TIME in seconds from 0 to 1000000"},
    };
    for (const auto& c : refused) {
        // Looks for a part of the message only, so a case can leave out the words that are the
        // same for every value of its option.
        EXPECT_NE(host::parse_options(c.arguments).error.find(c.says), std::string::npos) << c.arguments[1];
    }
}

TEST(HostOptions, ADirThatIsNoFolderIsABadOption) {
    EXPECT_TRUE(host::parse_options({"--dir", "/"}).error.empty());
    EXPECT_EQ(host::parse_options({"--dir", "/no/such/folder"}).error,
              "--dir needs a folder that exists, not '/no/such/folder'");
    // This path exists but is a device, so existing is not enough: it has to be a folder.
    EXPECT_EQ(host::parse_options({"--dir", "/dev/null"}).error, "--dir needs a folder that exists, not '/dev/null'");
}

// The cards fitted and their wiring: what the defaults are and what can be set.
TEST(HostOptions, TheSoundCardsAreFittedAsTheOptionsSay) {
    // Taken from an empty command line and passed through machine_settings, so these are the cards
    // a plain run is given.
    const pc::SoundCardSettings defaults = host::machine_settings(host::parse_options({}).options).sound_cards;
    EXPECT_EQ(defaults.sound_blaster, pc::SoundBlasterModel::sound_blaster_16);
    EXPECT_EQ(defaults.sound_blaster_wiring.io_port, 0x220);
    EXPECT_EQ(defaults.sound_blaster_wiring.irq, 5);
    EXPECT_EQ(defaults.sound_blaster_wiring.dma_channel, 1);
    EXPECT_TRUE(defaults.ultrasound);
    EXPECT_EQ(defaults.ultrasound_wiring.io_port, 0x240);
    EXPECT_EQ(defaults.ultrasound_wiring.irq, 11);
    EXPECT_EQ(defaults.ultrasound_wiring.dma_channel, 3);

    // Every wiring value differs from its default, so a setting that was ignored would show. The
    // ports are hexadecimal in any spelling: "0x230" and "260h" here, bare digits in the cases
    // below.
    const auto set = host::parse_options({"--sound-blaster", "sbpro", "--sb-port", "0x230", "--sb-irq=7", "--sb-dma",
                                          "3", "--ultrasound", "no", "--gus-port", "260h", "--gus-irq", "15",
                                          "--gus-dma", "0", "--wav", "out.wav", "--audio-stats"});
    ASSERT_TRUE(set.error.empty()) << set.error;
    const pc::SoundCardSettings cards = host::machine_settings(set.options).sound_cards;
    EXPECT_EQ(cards.sound_blaster, pc::SoundBlasterModel::sound_blaster_pro);
    EXPECT_EQ(cards.sound_blaster_wiring.io_port, 0x230);
    EXPECT_EQ(cards.sound_blaster_wiring.irq, 7);
    EXPECT_EQ(cards.sound_blaster_wiring.dma_channel, 3);
    EXPECT_FALSE(cards.ultrasound);
    EXPECT_EQ(cards.ultrasound_wiring.io_port, 0x260);
    EXPECT_EQ(cards.ultrasound_wiring.irq, 15);
    EXPECT_EQ(cards.ultrasound_wiring.dma_channel, 0);
    EXPECT_EQ(set.options.wav_file, "out.wav");
    EXPECT_TRUE(set.options.audio_stats);

    // 225 lies inside the range but off the steps of 10h, 290 is one step past the end, and xyz is
    // no number. The interrupt lines and DMA channels are lists, not ranges: 4 and 2 are refused
    // though values on both sides of them are allowed.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } bad[] = {
        {{"--sound-blaster", "awe32"}, "--sound-blaster needs sb, sbpro, sb16 or none, not 'awe32'"},
        {{"--sb-port", "225"}, "--sb-port needs a port from 210 to 280 in steps of 10 (hexadecimal), not '225'"},
        {{"--sb-port", "290"}, "--sb-port needs a port from 210 to 280 in steps of 10 (hexadecimal), not '290'"},
        {{"--sb-port", "xyz"}, "--sb-port needs a port from 210 to 280 in steps of 10 (hexadecimal), not 'xyz'"},
        {{"--gus-port", "2a0"}, "--gus-port needs a port from 210 to 280 in steps of 10 (hexadecimal), not '2a0'"},
        {{"--sb-irq", "4"}, "--sb-irq needs an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15, not '4'"},
        {{"--gus-irq", "16"}, "--gus-irq needs an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15, not '16'"},
        {{"--sb-dma", "2"}, "--sb-dma needs a DMA channel 0, 1 or 3, not '2'"},
        {{"--gus-dma", "5"}, "--gus-dma needs a DMA channel 0, 1 or 3, not '5'"},
        {{"--ultrasound", "maybe"}, "--ultrasound takes yes or no, not 'maybe'"},
        {{"--wav", ""}, "--wav needs a file name"},
        {{"--audio-stats=2"}, "--audio-stats takes yes or no, not '2'"},
        // A port of its own that is the Sound Blaster's default.
        {{"--gus-port", "220"}, "the Sound Blaster and the Gravis Ultrasound cannot both be at port 220"},
    };
    for (const auto& c : bad) EXPECT_EQ(host::parse_options(c.arguments).error, c.error) << c.arguments[0];
    // Both at one port is refused, unless one of them is not fitted.
    EXPECT_TRUE(host::parse_options({"--gus-port", "220", "--sound-blaster", "none"}).error.empty());
    // 240 is the Ultrasound's default port. It is free for the Sound Blaster here because the
    // other card is not fitted.
    EXPECT_TRUE(host::parse_options({"--sb-port", "240", "--ultrasound=no"}).error.empty());
}

// --ultrasound is a flag like the others, and still takes the yes or no after it that it once needed.
TEST(HostOptions, TheUltrasoundIsAFlagThatStillTakesYesOrNoAfterIt) {
    // The flag alone means yes, and the last one given wins. The argument after it is taken only
    // when it is not an option: in the second case --headless keeps its own meaning, while in the
    // fourth "no" is used up and --headless still counts.
    const struct {
        std::vector<std::string> arguments;
        bool fitted;
        bool headless;
    } cases[] = {
        {{"--ultrasound=no", "--ultrasound"}, true, false},
        {{"--ultrasound", "--headless"}, true, true},
        {{"--ultrasound", "no"}, false, false},
        {{"--ultrasound", "no", "--headless"}, false, true},
        {{"--ultrasound=no", "--ultrasound", "yes"}, true, false},
        {{"--ultrasound=off"}, false, false},
        {{"--headless", "--ultrasound", "no"}, false, true},
    };
    for (const auto& c : cases) {
        const auto parsed = host::parse_options(c.arguments);
        // The error is compared first, since the options of a refused command line would say
        // nothing about the flag.
        ASSERT_EQ(parsed.error, "") << c.arguments.back();
        EXPECT_EQ(parsed.options.sound_cards.ultrasound, c.fitted) << c.arguments.back();
        EXPECT_EQ(parsed.options.headless, c.headless) << c.arguments.back();
    }
    // The word is taken as the flag's value and refused as such, not reported as an unknown
    // option.
    EXPECT_EQ(host::parse_options({"--ultrasound", "maybe"}).error, "--ultrasound takes yes or no, not 'maybe'");
    // Only that flag takes a word after it.
    EXPECT_EQ(host::parse_options({"--headless", "no"}).error, "unknown option 'no'");
}

// One line naming the option and what it needs; the first bad value is the one said.
TEST(HostOptions, ABadOptionIsSaidByNameWithWhatItNeeds) {
    // The arguments are read in order, and the first fault ends it: a good --far-heap after a bad
    // one does not make up for it, and --help does not hide the unknown option behind it. In the
    // last case the ports are spelled differently but compared as numbers, so they still clash.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--headless", "--keys"}, "--keys needs a value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--headless=maybe"}, "--headless takes yes or no, not 'maybe'"},
        {{"--audio-stats="}, "--audio-stats takes yes or no, not ''"},
        // An empty value after '=' is the value, not a reason to take the next argument.
        {{"--wav=", "--headless"}, "--wav needs a file name"},
        {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--"}, "unknown option '--'"},
        {{"--sb-irq", "4"}, "--sb-irq needs an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15, not '4'"},
        {{"--gus-port=290"}, "--gus-port needs a port from 210 to 280 in steps of 10 (hexadecimal), not '290'"},
        {{"--far-heap", "1000", "--far-heap", "100"}, "--far-heap needs a size in KiB from 0 to 591, not '1000'"},
        {{"--keys", "1:a", "--keys", "2:hyperspace"},
         "--keys entry '2:hyperspace' names no key this host knows (see --help)"},
        {{"--sb-port", "230", "--gus-port", "0x230"},
         "the Sound Blaster and the Gravis Ultrasound cannot both be at port 230"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parse_options(c.arguments).error, c.error) << c.arguments[0];

    // A flag said yes or no, as a settings file says it, overrides the file.
    EXPECT_FALSE(host::parse_options({"--headless", "--headless=no"}).options.headless);
    EXPECT_TRUE(host::parse_options({"--headless=no", "--headless=yes"}).options.headless);

    // A later value overrides an earlier one; a value is whatever follows its option.
    const auto later =
        host::parse_options({"--far-heap", "100", "--far-heap=200", "--frame-log", "--wav=", "--wav", "-h"});
    ASSERT_TRUE(later.error.empty()) << later.error;
    EXPECT_EQ(later.options.far_heap_kib, 200u);
    // --frame-log takes the next argument whatever it looks like, here "--wav=". The --wav after
    // it then takes "-h", which is why no help is asked for.
    EXPECT_EQ(later.options.capture.frame_log, "--wav=");
    EXPECT_EQ(later.options.wav_file, "-h");
    EXPECT_FALSE(later.options.help);
}

// What an option shows of its value reads back as the same value.
TEST(HostOptions, EveryShownValueReadsBack) {
    // The values are chosen to differ from the defaults, with awkward ones among them: a fraction,
    // a space in a file name, and a heap size of 0. The temporary folder is used because --dir
    // accepts only a folder that exists.
    const auto given =
        host::parse_options({"--idle-escape", "2.5", "--sound-blaster", "sb", "--sb-port", "270", "--ultrasound", "no",
                             "--gus-irq", "2", "--wav", "a b.wav", "--rtc", "2001-02-03 04:05:06", "--far-heap", "0",
                             "--dir", std::filesystem::temp_directory_path().string()});
    ASSERT_TRUE(given.error.empty()) << given.error;
    // Run once with the defaults and once with the values above, so a row is tried with both where
    // it shows something.
    for (const host::HostOptions& options : {host::HostOptions{}, given.options}) {
        for (const host::OptionRow& row : host::option_table()) {
            // Some rows have no way to show a value, or nothing to show in these options, so there
            // is nothing to read back.
            if (!row.show || row.show(options).empty()) continue;
            host::HostOptions read_back;
            // Set on fresh options, so that the value can only come from the shown text. The
            // setter returns an error text, which is empty when the value was taken.
            EXPECT_EQ(row.set(read_back, row.show(options)), "") << row.name;
            // Comparing the shown texts rather than the fields lets one check serve every row,
            // including rows added later.
            EXPECT_EQ(row.show(read_back), row.show(options)) << row.name;
        }
    }
}

// --write-config's file may be left out: the argument after it is its file only when it is no option.
TEST(HostOptions, WriteConfigTakesAFileOrNone) {
    // In the second case the argument that follows is an option, so it is not taken as the file
    // and still has its own effect. With "=" the file is fixed and the next argument is read
    // separately.
    const struct {
        std::vector<std::string> arguments;
        std::string file;
        bool headless;
    } cases[] = {
        {{"--write-config"}, "", false},
        {{"--write-config", "--headless"}, "", true},
        {{"--write-config", "my.conf"}, "my.conf", false},
        {{"--write-config=my.conf", "--headless"}, "my.conf", true},
        {{"--headless", "--write-config", "my.conf"}, "my.conf", true},
    };
    for (const auto& c : cases) {
        const host::ParseResult r = host::parse_options(c.arguments);
        ASSERT_EQ(r.error, "") << c.arguments.size();
        // The flag is true even when no file was named, so an empty file name means that none was
        // given, not that nothing is to be written.
        EXPECT_TRUE(r.options.write_config);
        EXPECT_EQ(r.options.write_config_file, c.file);
        EXPECT_EQ(r.options.headless, c.headless);
    }
}

// A screenshot is a PNG: a name of another kind is refused, one of no kind is taken.
TEST(HostOptions, AScreenshotNamedAsAnotherKindIsRefused) {
    EXPECT_EQ(host::parse_options({"--screenshot", "2:foo.jpg"}).error,
              "--screenshot saves PNG pictures: 'foo.jpg' names another kind of file (name it foo.png)");
    // The last extension decides, so "a.b.gif" is a .gif although there is another dot before it.
    EXPECT_NE(host::parse_options({"--screenshot", "2:shots/a.b.gif"}).error, "");
    // The case of the extension does not matter, and a name without one is accepted, whether a
    // device or a plain file.
    for (const char* taken : {"2:foo.png", "2:FOO.PNG", "2:/dev/stdout", "2:shot"}) {
        EXPECT_EQ(host::parse_options({"--screenshot", taken}).error, "") << taken;
    }
}

// An option of the command line that does nothing in the run it is given
// for is said, once; one that fits the run, or a settings file's, is not.
TEST(HostOptions, OptionsThatDoNothingInTheRunAreSaid) {
    // The notes follow the order of the arguments, and --keys is noted once though it is given
    // twice. --no-audio-stats is reported under the name --audio-stats. The case with --wav has a
    // value that begins like an option and must not be taken for one.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> notes;
    } cases[] = {
        {{"--keys", "1:esc", "--time-limit=5", "--idle-escape", "2", "--video-hold", "1", "--keys", "2:a"},
         {"--keys does nothing in the window: it is for a run with --headless",
          "--time-limit does nothing in the window: it is for a run with --headless",
          "--idle-escape does nothing in the window: it is for a run with --headless",
          "--video-hold does nothing in the window: it is for a run with --headless"}},
        {{"--headless", "--fullscreen", "--window-scale", "2", "--no-audio-stats"},
         {"--fullscreen does nothing with --headless: it is for the window",
          "--window-scale does nothing with --headless: it is for the window",
          "--audio-stats does nothing with --headless: it is for the window"}},
        {{"--headless", "--keys", "1:esc", "--wav", "--fullscreen.wav"}, {}},  // a value is no option
        {{"--fullscreen", "--window-scale", "3", "--volume", "20"}, {}},
    };
    for (const auto& c : cases) {
        const host::ParseResult r = host::parse_options(c.arguments);
        ASSERT_EQ(r.error, "");
        // The parsed options tell which kind of run it is, and the raw arguments tell what was
        // typed. Both are needed, as an option from a settings file must not be noted.
        EXPECT_EQ(host::mode_notes(r.options, c.arguments), c.notes) << c.arguments[0];
    }
}

TEST(HostOptions, TheHelpNamesEveryOption) {
    const std::string help = host::help_text();
    // A fixed list beside the loop over the table below: if a row were dropped from the table,
    // that loop would not miss it, but this one would.
    for (const char* option : {"--headless", "--keys", "--idle-escape", "--time-limit", "--far-heap", "--dir", "--rtc",
                               "--help", "--sound-blaster", "--sb-port", "--sb-irq", "--sb-dma", "--ultrasound",
                               "--gus-port", "--gus-irq", "--gus-dma", "--wav", "--audio-stats"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    for (const host::OptionRow& row : host::option_table()) {
        // The name and the form of its value must stand together in the help, after a space. A row
        // whose form is empty is looked for by its name alone.
        EXPECT_NE(help.find(" " + row.name + (row.form.empty() ? "" : " " + row.form)), std::string::npos) << row.name;
    }
    std::istringstream lines(help);
    // A line of 79 characters fits a terminal of 80 columns without wrapping.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// The README's option table lists every option --help lists, with its value, and no other.
TEST(HostOptions, TheReadmeListsEveryOption) {
    std::ifstream readme(KORVAX_README);
    ASSERT_TRUE(readme) << KORVAX_README;
    std::vector<std::string> option_cells;  // the first cell of each row
    std::string line;
    // Reads up to and including the heading of the table. Without that heading the stream is at
    // its end, the next loop finds nothing, and the assertion after it reports the missing table.
    while (std::getline(readme, line) && line != "| Option | What it does |") {
    }
    while (std::getline(readme, line) && line.starts_with("|")) {
        // Only rows whose first cell begins with a backquote name options, so the rule under the
        // heading is passed over. The cell ends at the first " | "; a "\|" inside a value has a
        // backslash before the bar, not a space, and does not end it.
        if (line.starts_with("| `")) option_cells.push_back(line.substr(0, line.find(" | ")));
    }
    ASSERT_FALSE(option_cells.empty()) << "no option table in the README";
    // The backquotes on both sides make the match a whole one: a cell with an option's bare name
    // does not pass for an option that takes a value.
    const auto listed = [&option_cells](const std::string& option) {
        for (const std::string& cell : option_cells) {
            if (cell.find("`" + option + "`") != std::string::npos) return true;
        }
        return false;
    };
    std::set<std::string> names;
    for (const host::OptionRow& row : host::option_table()) {
        std::string form;  // a Markdown table writes '|' as "\|"
        // A form such as "yes|no" becomes "yes\|no", as the README has to write it for the bar not
        // to start a new cell.
        for (char c : row.form) form += c == '|' ? std::string("\\|") : std::string(1, c);
        const std::string written = form.empty() ? row.name : row.name + " " + form;
        EXPECT_TRUE(listed(written)) << written;
        // Long and short names are gathered for the check in the other direction, that the README
        // names no option the table lacks.
        names.insert(row.name);
        if (row.short_name.empty()) continue;
        EXPECT_TRUE(listed(row.short_name)) << row.short_name;
        names.insert(row.short_name);
    }
    for (const std::string& cell : option_cells) {
        // Steps through every "`-" in the cell, as one cell can name several options.
        for (size_t at = cell.find("`-"); at != std::string::npos; at = cell.find("`-", at + 1)) {
            // Takes the name from after the backquote to the next space or backquote, which leaves
            // out any value. In "| `-h`, `--help`" the first match is at 2 and the name ends at 5,
            // so 2 characters give "-h".
            const std::string name = cell.substr(at + 1, cell.find_first_of(" `", at + 1) - at - 1);
            EXPECT_TRUE(names.count(name)) << "the README lists " << name;
        }
    }
}

}  // namespace

namespace {

TEST(HostOptions, VideoOptionsAndTheirRules) {
    // All four video options at once, each with an accepted value; the size is split into its
    // width and height.
    const auto good = host::parse_options(
        {"--video", "a.webm", "--video-quality", "40", "--video-fps", "70", "--video-size", "1920x1080"});
    ASSERT_TRUE(good.error.empty()) << good.error;
    EXPECT_EQ(good.options.video.file, "a.webm");
    EXPECT_EQ(good.options.video.quality, 40);
    EXPECT_EQ(good.options.video.fps, 70);
    EXPECT_EQ(good.options.video.size.width, 1920);
    EXPECT_EQ(good.options.video.size.height, 1080);
    // Without --video-quality the field tests as false, so a default added there would fail here.
    EXPECT_FALSE(host::HostOptions{}.video.quality);

    // The part of the message shared by all the size cases; each of them adds its own quoted
    // value.
    const std::string size_needs =
        "--video-size needs a width and a height, both even, from 16x16 to 7680x4320 "
        "(such as 1440x1080), not ";
    // A size can fail in three ways: an odd side, a side under 16, or no height at all. The
    // quality has one range for its value and a second rule that depends on the kind of file: 60
    // is within 0 to 63 but too high for a.mp4, and 10 is within both ranges but refused for
    // a.mkv.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } bad[] = {
        {{"--video-size", "1441x1080"}, size_needs + "'1441x1080'"},  // odd
        {{"--video-size", "8x8"}, size_needs + "'8x8'"},              // too small
        {{"--video-size", "1440"}, size_needs + "'1440'"},
        {{"--video-fps", "0"}, "--video-fps needs a number of frames a second from 1 to 240, not '0'"},
        {{"--video-fps", "241"}, "--video-fps needs a number of frames a second from 1 to 240, not '241'"},
        {{"--video-quality", "64"}, "--video-quality needs a number from 0 to 63, not '64'"},
        // Beyond H.264's, for the window's .mp4 recordings.
        {{"--video-quality", "52"}, "--video-quality for .mp4 is from 0 to 51, not 52"},
        {{"--video", "a.mp4", "--video-quality", "60"}, "--video-quality for .mp4 is from 0 to 51, not 60"},
        // Lossless: no quality to choose.
        {{"--video", "a.mkv", "--video-quality", "10"}, "--video-quality has no meaning for a lossless .mkv"},
    };
    // Labelled with the last argument, the refused value itself, because several cases begin with
    // the same option.
    for (const auto& c : bad) EXPECT_EQ(host::parse_options(c.arguments).error, c.error) << c.arguments.back();
    // An extension that makes no video is an output that fails, not a bad option.
    EXPECT_TRUE(host::parse_options({"--video", "a.avi"}).error.empty());
}

}  // namespace
