#include "web/page_options.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/sound_setup.h"
#include "pc/core/clock.h"
#include "soundkit/setup_record.h"
#include "support/test_machine.h"
#include "web/setup_answers.h"

namespace {

struct Record {
    int card_type;
    int io_port;
    int irq;
    int dma_channel;
    int mix_rate;

    friend bool operator==(const Record&, const Record&) = default;
};

// The record the program's own dialog makes of the answers.
Record dialog_record(const std::string& answers) {
    test::TestMachine t(answers);
    const pc::FarPtr record = t.machine.program_data("setup", soundkit::setup_record::size_bytes);
    EXPECT_TRUE(korvax::run_sound_setup(t.machine, record));
    pc::Memory& memory = t.machine.memory();
    return {memory.read8(record + soundkit::setup_record::card_type),
            memory.read16(record + soundkit::setup_record::io_port), memory.read8(record + soundkit::setup_record::irq),
            memory.read8(record + soundkit::setup_record::dma_channel),
            memory.read16(record + soundkit::setup_record::mix_rate)};
}

pc::SoundCardSettings wired(const std::string& query) {
    const web::PageParse parsed = web::parse_page_query(query);
    EXPECT_EQ(parsed.error, "") << query;
    return parsed.options.host.sound_cards;
}

TEST(PageSetup, AnswersTheDialogForTheCardAsItIsWired) {
    const struct {
        const char* setup;
        const char* machine;  // the page's settings of the cards
        const char* answers;
        Record record;
    } cases[] = {
        {"none", "", "0\n", {0, 0, 0, 0, 0}},
        {"sb16", "", "3\n1\n2\n1\n7\n", {4, 0x220, 5, 1, 44100}},
        {"sb16", "?sb-irq=7&sb-port=260&sb-dma=3", "3\n5\n3\n2\n7\n", {4, 0x260, 7, 3, 44100}},
        {"sb16,22000", "", "3\n1\n2\n1\n4\n", {4, 0x220, 5, 1, 22000}},
        // The dialog caps the older cards' rate itself.
        {"sb", "", "1\n1\n2\n1\n7\n", {1, 0x220, 5, 1, 22050}},
        {"sbpro,8000", "?sound-blaster=sbpro", "2\n1\n2\n1\n0\n", {3, 0x220, 5, 1, 8000}},
        {"gus", "", "4\n3\n5\n2\n7\n", {5, 0x240, 11, 3, 44100}},
        {"gus,36000", "?gus-port=210&gus-irq=2&gus-dma=0", "4\n0\n0\n0\n6\n", {5, 0x210, 2, 0, 36000}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto answers = web::setup_answers(c.setup, wired(c.machine), error);
        ASSERT_TRUE(answers) << c.setup << ": " << error;
        EXPECT_EQ(*answers, c.answers) << c.setup << c.machine;
        EXPECT_EQ(dialog_record(*answers), c.record) << c.setup << c.machine;
    }
}

TEST(PageSetup, RefusesCardsThatAreNotFittedAndRatesTheDialogLacks) {
    const struct {
        const char* setup;
        const char* machine;
        const char* error_part;
    } cases[] = {
        {"gus", "?ultrasound=no", "no card for 'gus'"},
        {"sb", "?sound-blaster=none", "no card for 'sb'"},
        {"sb16", "?sound-blaster=sbpro", "no card for 'sb16'"},
        {"sbpro", "?sound-blaster=sb", "no card for 'sbpro'"},
        {"awe32", "", "needs none, sb, sbpro, sb16 or gus"},
        {"", "", "needs none, sb, sbpro, sb16 or gus"},
        {"sb16,44000", "", "not '44000'"},
        {"sb16,", "", "not ''"},
        {"sb16,22050x", "", "not '22050x'"},
        {"none,8000", "", "no rate"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(web::setup_answers(c.setup, wired(c.machine), error)) << c.setup;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.setup << ": " << error;
    }
}

TEST(PageQuery, NamesAreTheLongOptionsAndValuesArePercentEncoded) {
    const web::PageParse plain = web::parse_page_query("");
    EXPECT_EQ(plain.error, "");
    EXPECT_FALSE(plain.options.host.headless);
    EXPECT_EQ(plain.options.setup_answers, "");

    const web::PageParse run = web::parse_page_query(
        "?headless&keys=5%3Aesc,7:space&setup=sb16&shot=4,30.5&rtc=1999-12-31+23%3A59%3A58&time-limit=60&");
    ASSERT_EQ(run.error, "");
    const host::HostOptions& o = run.options.host;
    EXPECT_TRUE(o.headless);
    ASSERT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.keys[0].at_ps, 5 * pc::ps_per_second);
    EXPECT_EQ(o.keys[1].at_ps, 7 * pc::ps_per_second);
    EXPECT_EQ(run.options.setup_answers, "3\n1\n2\n1\n7\n");
    EXPECT_EQ(run.options.shots_ps, (std::vector<int64_t>{4 * pc::ps_per_second, 30'500 * pc::ps_per_ms}));
    ASSERT_TRUE(o.rtc);
    EXPECT_EQ(*o.rtc, (pc::CivilTime{1999, 12, 31, 23, 59, 58}));
    EXPECT_EQ(o.time_limit_seconds, 60);

    // The setup is answered for the cards as the whole address fits them, wherever it stands.
    EXPECT_EQ(web::parse_page_query("?setup=sb16&sb-irq=7").options.setup_answers, "3\n1\n3\n1\n7\n");
}

TEST(PageQuery, RefusesWhatThePageCannotDoWithAReason) {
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
        {"?sb-irq=4", "--sb-irq"},
        {"?keys=", "--keys"},
        {"?setup=gus&ultrasound=no", "no card for 'gus'"},
    };
    for (const auto& c : cases) {
        const std::string error = web::parse_page_query(c.query).error;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.query << ": " << error;
    }
}

}  // namespace
