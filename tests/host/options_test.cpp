/*
 * Checks the command line from text to machine settings, without starting a machine. Key scripts
 * are parsed on their own first; then whole argument lists go through parse_options, and
 * machine_settings turns the result into the units and wiring the machine takes. A refusal shows
 * as a non-empty error string, so each good list is checked for an empty one before its values are
 * read. The help text is checked for the options' names.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include "pc/core/clock.h"
#include "pc/sound/sound_cards.h"

namespace {

// Emulated time is counted in picoseconds, so the expected times below are multiples of this.
constexpr int64_t second = pc::ps_per_second;

TEST(HostOptions, KeyScriptsGiveKeysAtEmulatedTimes) {
    std::string error;
    // The times are deliberately out of order: the result keeps the script's order, with 61 s
    // ahead of 0 s.
    const auto keys = host::parse_key_script("2.5:space,61:esc,0:F1,1:Up", error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 4u);
    EXPECT_EQ((*keys)[0].at_ps, 2 * second + second / 2);
    // A key word is the BIOS pair of scan code in the high byte and character in the low one: 0x39
    // and 0x20 for space. F1 and Up have no character, so their low byte is 0.
    EXPECT_EQ((*keys)[0].key_word, 0x3920);
    EXPECT_EQ((*keys)[1].at_ps, 61 * second);
    EXPECT_EQ((*keys)[1].key_word, 0x011B);
    EXPECT_EQ((*keys)[2].key_word, 0x3B00);
    EXPECT_EQ((*keys)[3].key_word, 0x4800);

    // In turn: an empty script, no time, a time that is no number, a negative time, no key, an
    // unknown key name, and an empty entry between two commas.
    for (const char* bad : {"", "space", "x:space", "-1:space", "2:", "2:hyperspace", "1:a,,2:b"}) {
        // Cleared each time, so that a message left by the entry before cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(host::parse_key_script(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(HostOptions, ParseEveryOptionAndRefuseWhatIsWrong) {
    // A value may follow its option after = or as the next argument, and both forms are mixed
    // here. The repeated --keys adds to the keys already given instead of replacing them, hence
    // two keys below.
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
    // 100 KiB times 1024 is 102400 bytes.
    EXPECT_EQ(settings.far_heap_bytes, 102400u);
    EXPECT_EQ(settings.idle_escape_ps, 3 * second);
    EXPECT_EQ(settings.time_limit_ps, 60 * second);

    // Each list has a single fault: an unknown option, a missing value, values out of range, a 29
    // February in a year that is not a leap year, a word for a number, a value given to a plain
    // switch, and an argument that is no option.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--frobnicate"},
                                                                                     {"--keys"},
                                                                                     {"--far-heap", "1000"},
                                                                                     {"--far-heap", "-1"},
                                                                                     {"--rtc", "1995-02-29 00:00:00"},
                                                                                     {"--idle-escape", "soon"},
                                                                                     {"--headless=yes"},
                                                                                     {"extra"}}) {
        EXPECT_FALSE(host::parse_options(bad).error.empty()) << bad[0];
    }
}

// The cards fitted and their wiring: what the defaults are and what can be set.
TEST(HostOptions, TheSoundCardsAreFittedAsTheOptionsSay) {
    // An empty argument list leaves every setting at its default, with both cards fitted at
    // different ports, interrupts and DMA channels.
    const pc::SoundCardSettings defaults = host::machine_settings(host::parse_options({}).options).sound_cards;
    EXPECT_EQ(defaults.sound_blaster, pc::SoundBlasterModel::sound_blaster_16);
    EXPECT_EQ(defaults.sound_blaster_wiring.io_port, 0x220);
    EXPECT_EQ(defaults.sound_blaster_wiring.irq, 5);
    EXPECT_EQ(defaults.sound_blaster_wiring.dma_channel, 1);
    EXPECT_TRUE(defaults.ultrasound);
    EXPECT_EQ(defaults.ultrasound_wiring.io_port, 0x240);
    EXPECT_EQ(defaults.ultrasound_wiring.irq, 11);
    EXPECT_EQ(defaults.ultrasound_wiring.dma_channel, 3);

    // Every value differs from its default, so an option that was ignored would show. The ports
    // are written in two ways, 0x230 and 260h, both hexadecimal.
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
    // The wiring is still taken from the options when the card itself is not fitted.
    EXPECT_EQ(cards.ultrasound_wiring.io_port, 0x260);
    EXPECT_EQ(cards.ultrasound_wiring.irq, 15);
    EXPECT_EQ(cards.ultrasound_wiring.dma_channel, 0);
    EXPECT_EQ(set.options.wav_file, "out.wav");
    EXPECT_TRUE(set.options.audio_stats);

    // The --gus-port 220 entry is refused for where it lands: the Sound Blaster is at 0x220 by
    // default. The same port is accepted at the end of this test, with that card left out.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--sound-blaster", "awe32"},
                                                                                     {"--sb-port", "225"},
                                                                                     {"--sb-port", "290"},
                                                                                     {"--sb-port", "xyz"},
                                                                                     {"--sb-irq", "4"},
                                                                                     {"--gus-irq", "16"},
                                                                                     {"--sb-dma", "2"},
                                                                                     {"--ultrasound", "maybe"},
                                                                                     {"--wav", ""},
                                                                                     {"--gus-port", "220"},
                                                                                     {"--audio-stats=1"}}) {
        // The last word is printed too, because several lists begin with the same option.
        EXPECT_FALSE(host::parse_options(bad).error.empty()) << bad[0] << " " << bad.back();
    }
    // Both at one port is refused, unless one of them is not fitted.
    EXPECT_TRUE(host::parse_options({"--gus-port", "220", "--sound-blaster", "none"}).error.empty());
}

TEST(HostOptions, TheHelpNamesEveryOption) {
    const std::string help = host::help_text();
    // The names are listed by hand; a new option has to be added here for its place in the help to
    // be checked.
    for (const char* option : {"--headless", "--keys", "--idle-escape", "--time-limit", "--far-heap", "--dir", "--rtc",
                               "--help", "--sound-blaster", "--sb-port", "--sb-irq", "--sb-dma", "--ultrasound",
                               "--gus-port", "--gus-irq", "--gus-dma", "--wav", "--audio-stats"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
