/*
 * Follows korvax's settings in both directions. Most tests write a text to korvax.conf in a
 * temporary folder, parse it together with command line arguments, and check either the options
 * that result or the error. Others print options with settings_text and parse the print again, so
 * the printer and the parser are held to one format. The tests near the end write the default
 * settings file and run the real program in a child process that has its own configuration folder.
 */
#include "host/base/settings_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"

namespace {

// Writes the text as korvax.conf and hands it over as the default file, not through --config. A
// test can therefore put --config among the arguments and see the default give way to it. The
// arguments are parsed in the same call, since they decide what the file's settings still count
// for.
host::ParseResult with_file(const test::TempDir& dir, const std::string& text, std::vector<std::string> arguments) {
    dir.write("korvax.conf", text);
    return host::parse_options_and_settings(arguments, dir.path() / "korvax.conf");
}

// One file is read three times: alone, under command line options that override part of it, and
// with --config naming a different file.
TEST(SettingsFile, IsReadAndTheCommandLineOverridesIt) {
    test::TempDir dir;
    // The lines mix the forms a file may take: a comment, an empty line, an indented name, no
    // blanks around the equals sign, a # inside a value, and blanks after the last value. The # in
    // show#1.png must stay part of the file name, and the trailing blanks must not spoil the
    // number 2.5.
    const std::string file =
        "# the machine I like\n"
        "\n"
        "   setup = sb\n"
        "sb-irq=7\n"
        "rtc = 1995-09-01 20:00:00\n"
        "fullscreen = yes\n"
        "keys = 3:esc\n"
        "screenshot = 30:show#1.png\n"
        "idle-escape = 2.5   \n";
    const host::ParseResult plain = with_file(dir, file, {});
    ASSERT_EQ(plain.error, "");
    // The third answer is the interrupt line: 3 stands for IRQ 7 here, and 2 for IRQ 5 further
    // down. The file names the card before the interrupt line, so the answers can only be worked
    // out once all the settings are known.
    EXPECT_EQ(plain.options.setup_answers, "1\n1\n3\n1\n7\n");  // the file's IRQ, whatever the order
    // The clock setting is optional, so the test stops here if it is absent rather than
    // dereference nothing below.
    ASSERT_TRUE(plain.options.rtc);
    EXPECT_EQ(*plain.options.rtc, (pc::CivilTime{1995, 9, 1, 20, 0, 0}));
    EXPECT_TRUE(plain.options.fullscreen);
    EXPECT_EQ(plain.options.idle_escape_seconds, 2.5);
    ASSERT_EQ(plain.options.capture.screenshots.size(), 1u);
    EXPECT_EQ(plain.options.capture.screenshots[0].file, "show#1.png");

    // Options come both as a name followed by a value and joined with an equals sign. The two
    // --keys add to each other, but together they replace the keys of the file.
    const host::ParseResult over =
        with_file(dir, file, {"--sb-irq", "5", "--fullscreen=no", "--keys", "4:space", "--keys", "5:esc"});
    ASSERT_EQ(over.error, "");
    EXPECT_EQ(over.options.setup_answers, "1\n1\n2\n1\n7\n");
    EXPECT_FALSE(over.options.fullscreen);
    ASSERT_EQ(over.options.keys.size(), 2u);  // the command line's keys, none of the file's
    EXPECT_EQ(over.options.keys[0].at_ps, 4 * pc::ps_per_second);
    // Overriding goes setting by setting: the command line names no screenshot, so the one from
    // the file remains.
    EXPECT_EQ(over.options.capture.screenshots.size(), 1u);

    // --config names another file; the default one is then not read.
    dir.write("other.conf", std::string("setup = gus\n"));
    // with_file writes korvax.conf again, so the default file is there to be read by mistake.
    const host::ParseResult other = with_file(dir, file, {"--config", (dir.path() / "other.conf").string()});
    ASSERT_EQ(other.error, "");
    EXPECT_EQ(other.options.setup_answers, "4\n3\n5\n2\n7\n");
    // korvax.conf says fullscreen = yes; finding it off shows that nothing of that file came
    // through.
    EXPECT_FALSE(other.options.fullscreen);

    // No default file is no settings; a missing --config file is an error.
    EXPECT_EQ(host::parse_options_and_settings({}, dir.path() / "none.conf").error, "");
    // The default path is empty here, so the error can only come from the file that --config
    // names, and it must name that file.
    EXPECT_NE(
        host::parse_options_and_settings({"--config", (dir.path() / "none.conf").string()}, {}).error.find("none.conf"),
        std::string::npos);
}

// The config case shows that an option of the command line is not thereby a setting of the file,
// and the --setup case that a setting is written without its dashes.
TEST(SettingsFile, ABadLineIsSaidWithItsFileAndLine) {
    const struct {
        const char* text;
        // This is what must directly follow the file's path in the message, starting with the line
        // number. Empty lines count: two of them before a bad line give :3:.
        const char* error;
    } cases[] = {
        {"setup = sb\nbogus = 1\n", ":2: unknown setting 'bogus'"},
        {"\n\nsb-irq 7\n", ":3: needs the form name = value"},
        {"sb-irq = 4\n", ":1: sb-irq needs an interrupt line"},
        {"fullscreen = maybe\n", ":1: fullscreen takes yes or no"},
        {"help = yes\n", ":1: unknown setting 'help'"},
        {"config = other.conf\n", ":1: unknown setting 'config'"},
        {"--setup = sb\n", ":1: unknown setting '--setup'"},
        {"setup = awe32\n", ":1: setup needs none, sb, sbpro, sb16 or gus"},
        {"wav = \"half.wav\n", ":1: a value that starts with \" needs its closing quote at the end of the line"},
        {"wav = \"a\\qb\"\n", ":1: a quoted value knows the escapes"},
        {"wav = \"a\"b\"\n", ":1: a quote inside a quoted value is written \\\""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string error = with_file(dir, c.text, {}).error;
        // Path and expected text are joined into one search, so the message has to hold them side
        // by side and in this order.
        EXPECT_NE(error.find((dir.path() / "korvax.conf").string() + c.error), std::string::npos)
            << c.text << ": " << error;
    }
}

// The printed settings are a settings file that gives the same settings again.
TEST(SettingsFile, ThePrintedSettingsReadBackAsTheSame) {
    test::TempDir dir;
    // These options come from the command line alone; no file has a part in them until their print
    // is parsed below.
    const host::ParseResult given =
        host::parse_options({"--setup", "sb16,22000", "--keys", "2.5:space,61:f10", "--screenshot", "30:a b.png",
                             "--rtc", "2001-02-03 04:05:06", "--scaling", "nearest", "--aspect", "4:3", "--volume",
                             "40", "--window-scale", "2", "--headless", "--wav", "out.wav"});
    ASSERT_EQ(given.error, "");
    const std::string text = host::settings_text(given.options);
    EXPECT_NE(text.find("\nsetup = sb16,22000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrtc = 2001-02-03 04:05:06\n"), std::string::npos) << text;
    // Both keys were given in one --keys, yet the second must stand on a line of its own. Repeated
    // keys lines in a file must then add up, or the second print below would lack a key.
    EXPECT_NE(text.find("\nkeys = 61:f10\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("print-config"), std::string::npos);
    const host::ParseResult again = with_file(dir, text, {});
    ASSERT_EQ(again.error, "") << text;
    // Comparing the two prints covers each setting that is printed, without listing fields here.
    EXPECT_EQ(host::settings_text(again.options), text);
}

// A value that would not read back as it is plain (blanks at its ends, a
// control character, a quote at its start) is printed in quotes; any other
// stays as it is. Each reads back as the same bytes.
TEST(SettingsFile, OddValuesArePrintedInQuotesAndReadBackTheSame) {
    // The value holds the raw bytes as --wav receives them, and printed the line expected in the
    // file. A backslash is literal in a plain value but starts an escape in a quoted one, so
    // back\slash.wav is printed unchanged, while a line feed becomes a backslash and an n between
    // quotes and keeps the setting on one line. Bytes from 0x80 up, even a lone 0xFF, call for no
    // quotes.
    const struct {
        std::string value;
        std::string printed;
    } cases[] = {
        {"my sound.wav", "wav = my sound.wav\n"},
        {" leading.wav", "wav = \" leading.wav\"\n"},
        {"trailing.wav\t", "wav = \"trailing.wav\\t\"\n"},
        {"two\nlines.wav", "wav = \"two\\nlines.wav\"\n"},
        {"\"quoted\".wav", "wav = \"\\\"quoted\\\".wav\"\n"},
        {"back\\slash.wav", "wav = back\\slash.wav\n"},
        {std::string("bell\x07\x1B[2J\x7F\r.wav"), "wav = \"bell\\x07\\x1B[2J\\x7F\\r.wav\"\n"},
        {"caf\xC3\xA9 \xFF.wav", "wav = caf\xC3\xA9 \xFF.wav\n"},
        {"x = y # not a comment", "wav = x = y # not a comment\n"},
    };
    for (const auto& c : cases) {
        const host::ParseResult given = host::parse_options({"--wav", c.value});
        ASSERT_EQ(given.error, "") << c.value;
        const std::string text = host::settings_text(given.options);
        // The line feed in front ties the match to the start of a line, so a commented or longer
        // name cannot satisfy it.
        EXPECT_NE(text.find("\n" + c.printed), std::string::npos) << text;
        test::TempDir dir;
        const host::ParseResult again = with_file(dir, text, {});
        ASSERT_EQ(again.error, "") << text;
        // The path is compared as a string, byte for byte, since an escape lost on the way could
        // still parse without an error.
        EXPECT_EQ(again.options.wav_file.string(), c.value);
    }
    EXPECT_NE(host::settings_text(host::parse_options({"--rtc", "1995-09-01 20:00:00"}).options)
                  .find("\nrtc = 1995-09-01 20:00:00\n"),
              std::string::npos);
}

// A message shows the odd bytes of what it quotes escaped, and no more than 80 characters of it.
TEST(SettingsFile, AMessageShowsAValueEscapedAndCutShort) {
    std::string error;
    // read_settings takes the text itself, and the file name serves only for messages. The value
    // carries terminal control sequences and then ten million digits, so a message that quoted it
    // whole would fail the size check, and one that quoted it raw would fail the check for the
    // escape byte.
    host::read_settings("sb-irq = \x1B]0;title\x07\x1B[2J" + std::string(10'000'000, '7') + "\n", "korvax.conf", error);
    EXPECT_LT(error.size(), 300u);
    EXPECT_NE(error.find("sb-irq needs an interrupt line 2, 3, 5, 7, 10, 11, 12 or 15, not '\\x1B]0;title\\x07\\x1B[2J777"),
              std::string::npos)
        << error;
    // The dots before the closing quote mark that the value was cut.
    EXPECT_NE(error.find("777...'"), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1B'), std::string::npos);
    // Values from the command line are escaped in the same way as those from a file.
    EXPECT_NE(host::parse_options({"--sound-blaster", "\x1B[31mred"}).error.find("not '\\x1B[31mred'"),
              std::string::npos);
}

// Settings come from a file of lines or a pipe (--config <(...)), read to its end, at most 1 MiB;
// a folder or a device is refused, as is a file that cannot be read.
TEST(SettingsFile, OnlyAFileOrAPipeIsReadAsSettings) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.conf");
    // Each case names its file through --config or as the default. /dev/zero has no end, so
    // reading it to its end would never finish; it has to be refused for what it is.
    // /proc/self/mem can be opened, but reading from its start fails, which reaches the message
    // for a failed read.
    const struct {
        std::vector<std::string> arguments;
        std::filesystem::path default_file;
        std::string error;
    } cases[] = {
        {{"--config", (dir.path() / "folder.conf").string()}, {}, "the settings file " + (dir.path() / "folder.conf").string() + " is a folder; name a file of settings lines"},
        {{}, dir.path() / "folder.conf", "is a folder"},
        {{"--config", "/dev/zero"}, {}, "the settings file /dev/zero is a device, not a file"},
        {{"--config", "/proc/self/mem"}, {}, "cannot read the settings file /proc/self/mem: Input/output error"},
    };
    for (const auto& c : cases) {
        const host::ParseResult parsed = host::parse_options_and_settings(c.arguments, c.default_file);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    // One size is far below the limit and one just above it. The line of # is a comment, so only
    // its length matters: with 1048577 of them the text comes to 1048590 bytes, against a limit of
    // 1048576.
    for (const size_t size : {size_t{1000}, size_t{(1 << 20) + 1}}) {
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        // A pipe holds only a limited amount, so writing the long text from this thread would
        // block before the parser began to read. The feeder closes the write end when it is done,
        // and that is what gives the reader its end of input.
        std::thread feeder([&] {
            const std::string text = "volume = 30\n" + std::string(size, '#') + "\n";
            for (size_t put = 0; put < text.size();) {
                // A write to a pipe may take only part of the text, so the loop goes on from what
                // was taken and gives up on an error.
                const ssize_t n = ::write(pipe_ends[1], text.data() + put, text.size() - put);
                if (n <= 0) break;
                put += static_cast<size_t>(n);
            }
            ::close(pipe_ends[1]);
        });
        // /dev/fd/N names the read end by its descriptor number, the form a shell passes for
        // <(...).
        const host::ParseResult parsed =
            host::parse_options_and_settings({"--config", "/dev/fd/" + std::to_string(pipe_ends[0])}, {});
        ::close(pipe_ends[0]);
        // The feeder uses locals of this loop by reference, and a thread must be joined before its
        // object is destroyed.
        feeder.join();
        if (size < 1 << 20) {
            EXPECT_EQ(parsed.error, "");
            EXPECT_EQ(parsed.options.volume_percent, 30u);
        } else {
            EXPECT_NE(parsed.error.find("is longer than 1 MiB"), std::string::npos) << parsed.error;
        }
    }
}

// --print-config --all: every setting once, those without a value as
// commented lines of their form, and the file reads back as the same settings.
TEST(SettingsFile, PrintingEverySettingCommentsOutThoseWithoutAValue) {
    test::TempDir dir;
    const host::ParseResult given = host::parse_options({"--setup", "sb", "--print-config", "--all"});
    ASSERT_EQ(given.error, "");
    const std::string text = host::settings_text(given.options, host::SettingsLines::every);
    // The option table drives the check, so a setting added to it is covered here without a change
    // to the test.
    for (const host::OptionRow& row : host::option_table()) {
        // A row outside the settings belongs to the command line only and has no line to look for.
        if (!row.in_settings) continue;
        // Table names carry their two leading dashes; the file's names do not.
        const std::string name = row.name.substr(2);
        // The first line of the text has no line feed before it, hence the second test with
        // starts_with.
        const bool valued = text.find("\n" + name + " = ") != std::string::npos || text.starts_with(name + " = ");
        const bool commented = text.find("\n# " + name + " = " + row.form + "\n") != std::string::npos;
        // Exactly one of the two must hold: a setting that is missing fails, and so does one that
        // appears both with a value and commented out.
        EXPECT_TRUE(valued != commented) << name << "\n" << text;
    }
    EXPECT_NE(text.find("\nsetup = sb\n"), std::string::npos);
    EXPECT_NE(text.find("\n# wav = FILE\n"), std::string::npos);
    EXPECT_EQ(with_file(dir, text, {}).error, "");
    EXPECT_EQ(host::parse_options_and_settings({"--all"}, "").error, "--all goes with --print-config");
}

// --write-config: the defaults, each setting after its help as comments,
// which read back as the defaults; never over a file that is there, which
// stays as it was; the default file's folder made, another file's not.
TEST(SettingsFile, TheWrittenDefaultsReadBackAndReplaceNothing) {
    test::TempDir dir;
    // Neither config nor korvax inside it exists yet, so both have to be made on the way.
    const std::filesystem::path file = dir.path() / "config" / "korvax" / "korvax.conf";
    // Takes the messages, which this test does not look at; it checks the returned status and the
    // files.
    std::FILE* err = std::tmpfile();
    // The first argument is the file asked for by name and the second the default. With the first
    // empty, the default is written.
    ASSERT_EQ(host::write_default_settings({}, file, err), 0);
    const std::string text = test::slurp(file.string());
    EXPECT_TRUE(text.starts_with("# korvax's settings")) << text;
    EXPECT_NE(text.find("\n## Sound cards"), std::string::npos);
    EXPECT_NE(text.find("\n# the level of everything heard, in percent"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvolume = 100\n"), std::string::npos);
    EXPECT_NE(text.find("\n# rtc = \"YYYY-MM-DD HH:MM:SS\"\n"), std::string::npos);
    const host::ParseResult read = host::parse_options_and_settings({}, file);
    ASSERT_EQ(read.error, "") << text;
    // Options built with no arguments are the reference, so a default in the written file that
    // differs from the one in the code shows up here.
    EXPECT_EQ(host::settings_text(read.options, host::SettingsLines::every),
              host::settings_text(host::HostOptions{}, host::SettingsLines::every));

    dir.write("mine.conf", std::string("volume = 5\n"));
    // A path counts as taken whether it holds the file written above, a user's own file or a
    // folder. Each gives 73, while a missing parent folder below gives 74.
    for (const std::filesystem::path& there : {file, dir.path() / "mine.conf", dir.path() / "config"}) {
        SCOPED_TRACE(there.string());
        EXPECT_EQ(host::write_default_settings(there, {}, err), 73);
    }
    EXPECT_EQ(test::slurp((dir.path() / "mine.conf").string()), "volume = 5\n");
    EXPECT_EQ(test::slurp(file.string()), text);
    EXPECT_EQ(host::write_default_settings(dir.path() / "missing" / "korvax.conf", {}, err), 74);
    // The refusal must not leave the folder behind either.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    EXPECT_EQ(host::write_default_settings({}, {}, err), 73);  // no home to keep it in
    std::fclose(err);
}

// korvax prints its settings before it looks for a display or the data files, and refuses a bad file.
TEST(SettingsFile, KorvaxPrintsTheSettingsInForceWithoutADisplayOrData) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "config" / "korvax");
    dir.write("config/korvax/korvax.conf", std::string("setup = sb\nvolume = 30\n"));
    // Leads the child to the korvax.conf written above and away from the settings of whoever runs
    // the tests.
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY",
                                       "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const std::string out = (dir.path() / "out.txt").string(), err = (dir.path() / "err.txt").string();
    // The folder exists but is empty, so a program that looked for its data before printing would
    // find none.
    std::filesystem::create_directories(dir.path() / "no data here");
    // The volume is set in both places and the card only in the file, so the print must show 70
    // from the command line beside sb from the file.
    test::Child printed = test::Child::spawn(
        {KORVAX_BINARY, "--print-config", "--volume", "70", "--dir", (dir.path() / "no data here").string()}, env,
        "/dev/null", out, err);
    EXPECT_EQ(printed.wait_for(std::chrono::seconds(120)), 0);
    const std::string text = test::slurp(out);
    EXPECT_NE(text.find("setup = sb\n"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 70\n"), std::string::npos) << text;

    // The bad value is on the second line, which the message must give as :2:. The status for it
    // is 2.
    dir.write("config/korvax/korvax.conf", std::string("setup = sb\nvolume = loud\n"));
    test::Child refused = test::Child::spawn({KORVAX_BINARY, "--print-config"}, env, "/dev/null", out, err);
    EXPECT_EQ(refused.wait_for(std::chrono::seconds(120)), 2);
    EXPECT_NE(test::slurp(err).find("korvax.conf:2: volume needs"), std::string::npos) << test::slurp(err);
}

}  // namespace
