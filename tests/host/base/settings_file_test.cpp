#include "host/base/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"

namespace {

host::ParseResult with_file(const test::TempDir& dir, const std::string& text, std::vector<std::string> arguments) {
    dir.write("korvax.conf", text);
    return host::parse_options_and_settings(arguments, dir.path() / "korvax.conf");
}

TEST(SettingsFile, IsReadAndTheCommandLineOverridesIt) {
    test::TempDir dir;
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
    EXPECT_EQ(plain.options.setup_answers, "1\n1\n3\n1\n7\n");  // the file's IRQ, whatever the order
    ASSERT_TRUE(plain.options.rtc);
    EXPECT_EQ(*plain.options.rtc, (pc::CivilTime{1995, 9, 1, 20, 0, 0}));
    EXPECT_TRUE(plain.options.fullscreen);
    EXPECT_EQ(plain.options.idle_escape_seconds, 2.5);
    ASSERT_EQ(plain.options.capture.screenshots.size(), 1u);
    EXPECT_EQ(plain.options.capture.screenshots[0].file, "show#1.png");

    const host::ParseResult over =
        with_file(dir, file, {"--sb-irq", "5", "--fullscreen=no", "--keys", "4:space", "--keys", "5:esc"});
    ASSERT_EQ(over.error, "");
    EXPECT_EQ(over.options.setup_answers, "1\n1\n2\n1\n7\n");
    EXPECT_FALSE(over.options.fullscreen);
    ASSERT_EQ(over.options.keys.size(), 2u);  // the command line's keys, none of the file's
    EXPECT_EQ(over.options.keys[0].at_ps, 4 * pc::ps_per_second);
    EXPECT_EQ(over.options.capture.screenshots.size(), 1u);

    // --config names another file; the default one is then not read.
    dir.write("other.conf", std::string("setup = gus\n"));
    const host::ParseResult other = with_file(dir, file, {"--config", (dir.path() / "other.conf").string()});
    ASSERT_EQ(other.error, "");
    EXPECT_EQ(other.options.setup_answers, "4\n3\n5\n2\n7\n");
    EXPECT_FALSE(other.options.fullscreen);

    // No default file is no settings; a missing --config file is an error.
    EXPECT_EQ(host::parse_options_and_settings({}, dir.path() / "none.conf").error, "");
    EXPECT_NE(
        host::parse_options_and_settings({"--config", (dir.path() / "none.conf").string()}, {}).error.find("none.conf"),
        std::string::npos);
}

TEST(SettingsFile, ABadLineIsSaidWithItsFileAndLine) {
    const struct {
        const char* text;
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
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string error = with_file(dir, c.text, {}).error;
        EXPECT_NE(error.find((dir.path() / "korvax.conf").string() + c.error), std::string::npos)
            << c.text << ": " << error;
    }
}

// The printed settings are a settings file that gives the same settings again.
TEST(SettingsFile, ThePrintedSettingsReadBackAsTheSame) {
    test::TempDir dir;
    const host::ParseResult given =
        host::parse_options({"--setup", "sb16,22000", "--keys", "2.5:space,61:f10", "--screenshot", "30:a b.png",
                             "--rtc", "2001-02-03 04:05:06", "--scaling", "nearest", "--aspect", "4:3", "--volume",
                             "40", "--window-scale", "2", "--headless", "--wav", "out.wav"});
    ASSERT_EQ(given.error, "");
    const std::string text = host::settings_text(given.options);
    EXPECT_NE(text.find("\nsetup = sb16,22000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrtc = 2001-02-03 04:05:06\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nkeys = 61:f10\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("print-config"), std::string::npos);
    const host::ParseResult again = with_file(dir, text, {});
    ASSERT_EQ(again.error, "") << text;
    EXPECT_EQ(host::settings_text(again.options), text);
}

// korvax prints its settings before it looks for a display or the data files, and refuses a bad file.
TEST(SettingsFile, KorvaxPrintsTheSettingsInForceWithoutADisplayOrData) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "config" / "korvax");
    dir.write("config/korvax/korvax.conf", std::string("setup = sb\nvolume = 30\n"));
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "DISPLAY",
                                       "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const std::string out = (dir.path() / "out.txt").string(), err = (dir.path() / "err.txt").string();
    std::filesystem::create_directories(dir.path() / "no data here");
    test::Child printed = test::Child::spawn(
        {KORVAX_BINARY, "--print-config", "--volume", "70", "--dir", (dir.path() / "no data here").string()}, env,
        "/dev/null", out, err);
    EXPECT_EQ(printed.wait_for(std::chrono::seconds(120)), 0);
    const std::string text = test::slurp(out);
    EXPECT_NE(text.find("setup = sb\n"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 70\n"), std::string::npos) << text;

    dir.write("config/korvax/korvax.conf", std::string("setup = sb\nvolume = loud\n"));
    test::Child refused = test::Child::spawn({KORVAX_BINARY, "--print-config"}, env, "/dev/null", out, err);
    EXPECT_EQ(refused.wait_for(std::chrono::seconds(120)), 2);
    EXPECT_NE(test::slurp(err).find("korvax.conf:2: volume needs"), std::string::npos) << test::slurp(err);
}

}  // namespace
