#include "host/options.h"

#include <gtest/gtest.h>

#include "pc/clock.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

TEST(HostOptions, KeyScriptsGiveKeysAtEmulatedTimes) {
    std::string error;
    const auto keys = host::parse_key_script("2.5:space,61:esc,0:F1,1:Up", error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 4u);
    EXPECT_EQ((*keys)[0].at_ps, 2 * second + second / 2);
    EXPECT_EQ((*keys)[0].key_word, 0x3920);
    EXPECT_EQ((*keys)[1].at_ps, 61 * second);
    EXPECT_EQ((*keys)[1].key_word, 0x011B);
    EXPECT_EQ((*keys)[2].key_word, 0x3B00);
    EXPECT_EQ((*keys)[3].key_word, 0x4800);

    for (const char* bad : {"", "space", "x:space", "-1:space", "2:", "2:hyperspace", "1:a,,2:b"}) {
        error.clear();
        EXPECT_FALSE(host::parse_key_script(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(HostOptions, ParseEveryOptionAndRefuseWhatIsWrong) {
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
    EXPECT_EQ(settings.far_heap_bytes, 102400u);
    EXPECT_EQ(settings.idle_escape_ps, 3 * second);
    EXPECT_EQ(settings.time_limit_ps, 60 * second);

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

TEST(HostOptions, TheHelpNamesEveryOption) {
    const std::string help = host::help_text();
    for (const char* option :
         {"--headless", "--keys", "--idle-escape", "--time-limit", "--far-heap", "--dir", "--rtc", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
