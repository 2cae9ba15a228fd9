/*
 * Checks the lines that are typed into the sound setup dialog on the user's behalf.
 * host::setup_answers turns a card name, with an optional rate, and the wiring of the cards into
 * those lines. The table test then runs the dialog itself on them in a test machine and reads back
 * the record it makes, so the answers are proved by their effect and not only by their text. The
 * last test takes the same path through the command line options.
 */
#include "host/base/setup_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/sound_setup.h"
#include "host/base/options.h"
#include "soundkit/setup_record.h"
#include "support/test_machine.h"

namespace {

// A copy of the record's fields taken out of the machine's memory. The defaulted comparison lets
// one expectation check them all.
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
    // The answers are the whole input of the machine, so the dialog must get through on just these
    // lines.
    test::TestMachine t(answers);
    // The record lives in the emulated memory, where the dialog fills it in; the port and the rate
    // are 16 bits wide there, the other fields one byte.
    const pc::FarPtr record = t.machine.program_data("setup", soundkit::setup_record::size_bytes);
    EXPECT_TRUE(korvax::run_sound_setup(t.machine, record));
    pc::Memory& memory = t.machine.memory();
    return {memory.read8(record + soundkit::setup_record::card_type),
            memory.read16(record + soundkit::setup_record::io_port), memory.read8(record + soundkit::setup_record::irq),
            memory.read8(record + soundkit::setup_record::dma_channel),
            memory.read16(record + soundkit::setup_record::mix_rate)};
}

// The cards as korvax's options fit them.
pc::SoundCardSettings wired(const std::vector<std::string>& options) {
    // A failed parse is only noted and not fatal, since gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    const host::ParseResult parsed = host::parse_options(options);
    EXPECT_EQ(parsed.error, "");
    return parsed.options.sound_cards;
}

// Serves the failure messages, to tell apart cases that share a setup word.
std::string joined(const std::vector<std::string>& options) {
    std::string text;
    for (const std::string& option : options) text += " " + option;
    return text;
}

// The answers are choices in the dialog's lists, in the order card, port, interrupt, DMA channel
// and rate, while the record holds the values. For the SB16 at port 260, IRQ 7 and DMA 3 the lines
// are 3, 5, 3, 2 and 7, and the record gets 0x260, 7, 3 and 44100. With no card the dialog needs
// only the one line.
TEST(SetupAnswers, AnswersTheDialogForTheCardAsItIsWired) {
    const struct {
        const char* setup;
        std::vector<std::string> machine;  // korvax's options for the cards
        const char* answers;
        Record record;
    } cases[] = {
        {"none", {}, "0\n", {0, 0, 0, 0, 0}},
        {"sb16", {}, "3\n1\n2\n1\n7\n", {4, 0x220, 5, 1, 44100}},
        {"sb16", {"--sb-irq", "7", "--sb-port", "260", "--sb-dma", "3"}, "3\n5\n3\n2\n7\n", {4, 0x260, 7, 3, 44100}},
        {"sb16,22000", {}, "3\n1\n2\n1\n4\n", {4, 0x220, 5, 1, 22000}},
        // The dialog caps the older cards' rate itself.
        {"sb", {}, "1\n1\n2\n1\n7\n", {1, 0x220, 5, 1, 22050}},
        {"sbpro,8000", {"--sound-blaster", "sbpro"}, "2\n1\n2\n1\n0\n", {3, 0x220, 5, 1, 8000}},
        {"gus", {}, "4\n3\n5\n2\n7\n", {5, 0x240, 11, 3, 44100}},
        {"gus,36000",
         {"--gus-port", "210", "--gus-irq", "2", "--gus-dma", "0"},
         "4\n0\n0\n0\n6\n",
         {5, 0x210, 2, 0, 36000}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto answers = host::setup_answers(c.setup, wired(c.machine), error);
        ASSERT_TRUE(answers) << c.setup << ": " << error;
        EXPECT_EQ(*answers, c.answers) << c.setup << joined(c.machine);
        EXPECT_EQ(dialog_record(*answers), c.record) << c.setup << joined(c.machine);
    }
}

// An older card may be chosen on a newer one, as sb is on the default wiring above, but not the
// reverse: sb16 is refused on an sbpro. A rate must match the dialog's list in full, so an empty
// one after the comma and one with a letter behind it are both refused.
TEST(SetupAnswers, RefusesCardsThatAreNotFittedAndRatesTheDialogLacks) {
    const struct {
        const char* setup;
        std::vector<std::string> machine;
        const char* error_part;
    } cases[] = {
        {"gus", {"--ultrasound", "no"}, "no card for 'gus'"},
        {"sb", {"--sound-blaster", "none"}, "no card for 'sb'"},
        {"sb16", {"--sound-blaster", "sbpro"}, "no card for 'sb16'"},
        {"sbpro", {"--sound-blaster", "sb"}, "no card for 'sbpro'"},
        {"awe32", {}, "needs none, sb, sbpro, sb16 or gus"},
        {"", {}, "needs none, sb, sbpro, sb16 or gus"},
        {"sb16,44000", {}, "not '44000'"},
        {"sb16,", {}, "not ''"},
        {"sb16,22050x", {}, "not '22050x'"},
        {"none,8000", {}, "no rate"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(host::setup_answers(c.setup, wired(c.machine), error)) << c.setup;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.setup << ": " << error;
    }
}

TEST(SetupAnswers, TheOptionIsAnsweredForTheWiringWhereverItStands) {
    // The interrupt option comes after --setup, yet the third answer is 3, for IRQ 7. Answering at
    // the moment --setup is read would give 2, for the default IRQ 5.
    const host::ParseResult parsed = host::parse_options({"--setup", "sb16", "--sb-irq", "7"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.setup_answers, "3\n1\n3\n1\n7\n");
    const host::ParseResult refused = host::parse_options({"--ultrasound", "no", "--setup", "gus,22000"});
    EXPECT_NE(refused.error.find("--setup: this PC has no card for 'gus'"), std::string::npos) << refused.error;
    EXPECT_NE(host::parse_options({"--setup", "sb16,44000"}).error.find("--setup: the dialog offers"),
              std::string::npos);
}

}  // namespace
