/*
 * Checks how the query of a page address becomes the settings of a run. Each query goes through
 * web::parse_page_query, which gives back options for the run, notes on settings left out because
 * they do not suit it, and an error that stays empty unless the query is refused. Whether headless
 * is given decides if settings such as keys= and inputs= take effect or only draw a note.
 */
#include "web/page_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/core/clock.h"

namespace {

TEST(PageQuery, NamesAreTheLongOptionsAndValuesArePercentEncoded) {
    const web::PageParse plain = web::parse_page_query("");
    EXPECT_EQ(plain.error, "");
    EXPECT_FALSE(plain.options.host.headless);
    EXPECT_EQ(plain.options.setup_answers, "");

    // %3A and a bare colon give the same kind of key entry, + in rtc= becomes a space, and the &
    // at the end adds neither a setting nor an error.
    const web::PageParse run = web::parse_page_query(
        "?headless&keys=5%3Aesc,7:space&setup=sb16&shot=4,30.5&rtc=1999-12-31+23%3A59%3A58&time-limit=60&");
    ASSERT_EQ(run.error, "");
    const host::HostOptions& o = run.options.host;
    EXPECT_TRUE(o.headless);
    ASSERT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.keys[0].at_ps, 5 * pc::ps_per_second);
    EXPECT_EQ(o.keys[1].at_ps, 7 * pc::ps_per_second);
    // One answer to a line. With sb-irq=7 added, as in this test's last check, the third answer
    // turns from 2 to 3 although setup= comes first, so the answers cannot be settled while setup=
    // is being read.
    EXPECT_EQ(run.options.setup_answers, "3\n1\n2\n1\n7\n");
    // Times are whole picoseconds, so 30.5 seconds must come out as exactly 30,500 milliseconds.
    EXPECT_EQ(run.options.shots_ps, (std::vector<int64_t>{4 * pc::ps_per_second, 30'500 * pc::ps_per_ms}));
    ASSERT_TRUE(o.rtc);
    EXPECT_EQ(*o.rtc, (pc::CivilTime{1999, 12, 31, 23, 59, 58}));
    EXPECT_EQ(o.time_limit_seconds, 60);

    // The setup is answered for the cards as the whole address fits them, wherever it stands.
    EXPECT_EQ(web::parse_page_query("?setup=sb16&sb-irq=7").options.setup_answers, "3\n1\n3\n1\n7\n");
}

TEST(PageQuery, KeysAndShotsAddUpAndAreSaidToBeLeftOutInRealTime) {
    const web::PageParse headless = web::parse_page_query("?headless&keys=5:esc&keys=7:space&shot=1&shot=2");
    ASSERT_EQ(headless.error, "");
    EXPECT_EQ(headless.options.host.keys.size(), 2u);
    EXPECT_EQ(headless.options.shots_ps.size(), 2u);
    EXPECT_TRUE(headless.notes.empty());

    // keys= stands on both sides of time-limit= yet is noted once, and setup= draws no note. The
    // lists are compared whole, so an extra or reordered note fails.
    const web::PageParse real_time = web::parse_page_query("?keys=5:esc&setup=none&time-limit=9&keys=6:esc");
    ASSERT_EQ(real_time.error, "");
    EXPECT_EQ(real_time.notes,
              (std::vector<std::string>{
                  "keys= is for headless runs (with ?headless): this run in real time leaves it out",
                  "time-limit= is for headless runs (with ?headless): this run in real time leaves it out"}));
}

// A link's inputs: a run record's text, percent-encoded, for a run in real time; a headless run leaves it out.
TEST(PageQuery, InputsAreARunRecordForARunInRealTime) {
    // Decoded, the record is a heading, a setting and two events. The setting goes to settings,
    // which leaves two events, and the key's digits are read as hexadecimal.
    const web::PageParse link = web::parse_page_query(
        "?setup=sb16&inputs=korvax-run-record+1%0Asetting+rtc+1995-09-01+20%3A00%3A00%0A0+console+51%0A"
        "21480000001234+key+3920%0A");
    ASSERT_EQ(link.error, "");
    ASSERT_NE(link.options.host.replay, nullptr);
    EXPECT_EQ(link.options.host.replay->settings,
              (std::vector<std::pair<std::string, std::string>>{{"rtc", "1995-09-01 20:00:00"}}));
    ASSERT_EQ(link.options.host.replay->events.size(), 2u);
    EXPECT_EQ(link.options.host.replay->events[1].value, 0x3920);
    EXPECT_TRUE(link.notes.empty());

    const web::PageParse headless = web::parse_page_query("?headless&inputs=korvax-run-record+1%0A");
    ASSERT_EQ(headless.error, "");
    EXPECT_EQ(headless.options.host.replay, nullptr);
    EXPECT_EQ(headless.notes, (std::vector<std::string>{"inputs= is for runs in real time: this headless run leaves it out"}));
}

TEST(PageQuery, EverySettingIsAnOptionOfKorvaxs) {
    // The page's names carry no dashes while the option table's do, so they are put in front
    // before comparing.
    for (const std::string_view name : web::page_settings()) {
        const auto& table = host::option_table();
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const host::OptionRow& row) {
            return row.name == "--" + std::string(name);
        })) << name;
    }
}

TEST(PageQuery, RefusesWhatThePageCannotDoWithAReason) {
    // Each error_part need only occur somewhere in the error. For shot=9.3e6 the time would be
    // 9.3e18 picoseconds, above the 9.22e18 or so that int64_t holds, so the range has to be
    // checked before converting.
    const struct {
        const char* query;
        const char* error_part;
    } cases[] = {
        {"?wav=out.wav", "no setting 'wav'"},
        {"?dir=/", "no setting 'dir'"},
        {"?help", "no setting 'help'"},
        {"?headless=yes", "headless takes no value"},
        {"?keys=5%3", "bad %-escape"},
        {"?keys=5%zzesc", "bad %-escape"},
        {"?shot=soon", "shot needs SECONDS"},
        {"?shot=4,", "shot needs SECONDS"},
        {"?shot=9.3e6", "each from 0 to 1000000"},  // past 64 bits of picoseconds
        {"?time-limit=0", "--time-limit"},
        {"?sb-irq=4", "--sb-irq"},
        {"?keys=", "--keys"},
        {"?setup=gus&ultrasound=no", "no card for 'gus'"},
        // Each setting once, but those whose values add up.
        {"?setup=sb&setup=gus", "setup is given twice"},
        {"?sb-irq=5&sb-irq=7", "sb-irq is given twice"},
        {"?headless&headless", "headless is given twice"},
        // Odd bytes are shown in full, escaped.
        {"?a%00b%0A%C3%A9%FF%25=1", "no setting 'a\\x00b\\n\xC3\xA9\\xFF%'"},
        {"?setup=sb16,%07", "not '\\x07'"},
        // A record that is not one says its line.
        {"?inputs=", "inputs= is not a run record this page can read: it is empty"},
        {"?inputs=korvax-run-record+2%0A", "line 1: version 2"},
        {"?inputs=korvax-run-record+1%0A9+key+3920%0A5+key+011B", "line 3: its time is before"},
        {"?inputs=korvax-run-record+1&inputs=korvax-run-record+1", "inputs is given twice"},
    };
    for (const auto& c : cases) {
        const std::string error = web::parse_page_query(c.query).error;
        // A query wrongly accepted fails here too, as its empty error contains none of the parts.
        // EXPECT lets the remaining cases run.
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.query << ": " << error;
    }
}

}  // namespace
